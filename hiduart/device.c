// SPDX-License-Identifier: MIT
#include "device.h"

#include "report.h"

#include <string.h>

// The registry reference is taken before the device lock, so the device cannot be freed while this
// call waits for another call to finish with it.
hu_device* hu_begin(HID_UART_DEVICE handle)
{
    hu_device* d = hu_handles_acquire(handle);
    if (d)
        pthread_mutex_lock(&d->lock);
    return d;
}

// Unlocks before letting go of the reference, because the release may be the last one and destroy
// the device together with its mutex; unlocking afterwards would touch freed memory.
HID_UART_STATUS hu_end(hu_device* d, HID_UART_STATUS status)
{
    pthread_mutex_unlock(&d->lock);
    hu_handles_release(d);
    return status;
}

HID_UART_STATUS hu_set_feature(hu_device* d, const uint8_t* report, size_t len)
{
    // Once the device is marked gone, the transport is never asked again, so every later feature
    // call fails at once.
    if (d->gone)
        return HID_UART_DEVICE_IO_FAILED;
    int rc = d->transport->ops->setFeature(d->transport, report, len);
    if (rc == HU_IO_GONE)
        d->gone = 1;
    return rc == 0 ? HID_UART_SUCCESS : HID_UART_DEVICE_IO_FAILED;
}

HID_UART_STATUS hu_get_feature(hu_device* d, uint8_t id, uint8_t* buf, int minLen)
{
    if (d->gone)
        return HID_UART_DEVICE_IO_FAILED;
    // The backend learns which report to fetch from byte 0. The rest is zeroed so that a short
    // answer leaves no stale bytes, and data that arrives meanwhile may be passed into d->rx.
    memset(buf, 0, HU_REPORT_SIZE);
    buf[0] = id;
    int n = d->transport->ops->getFeature(d->transport, buf, HU_REPORT_SIZE, &d->rx);
    if (n == HU_IO_GONE)
        d->gone = 1;
    // An answer shorter than minLen, or one whose byte 0 names another report, counts as an I/O
    // failure.
    if (n < minLen || buf[0] != id)
        return HID_UART_DEVICE_IO_FAILED;
    return HID_UART_SUCCESS;
}

// SPDX-License-Identifier: MIT
/* Feature reports of the emulated CP2110: sizes and payloads as the bridge defines them. */
#include "fakestate.h"

#include <hidapi/hidapi.h>
#include <string.h>

/* Reset, GPIO, lock byte and one-time-programmable reports: a real bridge could be damaged. */
static int forbidden(uint8_t id)
{
    return id == 0x40 || id == 0x44 || id == 0x45 || id == 0x47 || (id >= 0x60 && id <= 0x66);
}

static int set_enable(fake_device* d, const uint8_t* r, size_t len)
{
    if (len != 2 || r[1] > 1)
        return -1;
    if (!d->ignoreEnable)
        d->uartEnabled = r[1];
    return 0;
}

static int set_config(fake_device* d, const uint8_t* r, size_t len)
{
    /* parity <= 4, flow control <= 1, data bits <= 3, stop bits <= 1 */
    if (len != 9 || r[5] > 4 || r[6] > 1 || r[7] > 3 || r[8] > 1)
        return -1;
    memcpy(d->config, r + 1, sizeof d->config);
    return 0;
}

static int apply_feature(fake_device* d, const uint8_t* r, size_t len)
{
    switch (r[0]) {
    case 0x41:
        return set_enable(d, r, len);
    case 0x43: /* clears the bridge's own FIFOs; reports already on the host stay */
        return len == 2 && r[1] >= 1 && r[1] <= 3 ? 0 : -1;
    case 0x50:
        return set_config(d, r, len);
    case 0x51:
        return len == 2 ? 0 : -1;
    case 0x52: /* hidraw needs the dummy byte */
        return len == 2 ? 0 : -1;
    default:
        return -1;
    }
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    int rc = -1;
    pthread_mutex_lock(&fakeLock);
    fake_device* d = &fakeDevices[dev->slot];
    int alive = d->present && d->generation == dev->generation;
    if (length > 0 && forbidden(data[0]))
        ++fakeForbidden;
    else if (alive && !fake_take_failure(FAKE_HID_SET_FEATURE) && length > 0 &&
             length <= FAKE_HID_REPORT_SIZE) {
        fake_log_add(&d->features, data, length);
        if (apply_feature(d, data, length) == 0)
            rc = (int)length;
    }
    pthread_mutex_unlock(&fakeLock);
    return rc;
}

/* Fills the answer after the ID; returns the report's full length, or -1 for a stall. */
static int answer(fake_device* d, uint8_t id, uint8_t* out)
{
    switch (id) {
    case 0x41:
        out[0] = d->uartEnabled;
        return 2;
    case 0x42:
        memcpy(out, d->status, sizeof d->status);
        d->status[4] = 0; /* reading clears the error byte */
        return 7;
    case 0x46:
        memcpy(out, d->version, sizeof d->version);
        return 3;
    case 0x50:
        memcpy(out, d->config, sizeof d->config);
        return 9;
    default:
        return -1;
    }
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length)
{
    int rc = -1;
    pthread_mutex_lock(&fakeLock);
    fake_device* d = &fakeDevices[dev->slot];
    int alive = d->present && d->generation == dev->generation;
    if (length > 0 && forbidden(data[0]))
        ++fakeForbidden;
    else if (alive && !fake_take_failure(FAKE_HID_GET_FEATURE) && length > 0) {
        uint8_t full[FAKE_HID_REPORT_SIZE] = {data[0]};
        int n = answer(d, data[0], full + 1);
        if (n > 0 && d->shortLen > 0 && data[0] == d->shortId && d->shortLen < n)
            n = d->shortLen;
        if (n > 0) {
            rc = n < (int)length ? n : (int)length; /* hidraw cuts to the caller's buffer */
            memcpy(data, full, (size_t)rc);
        }
    }
    pthread_mutex_unlock(&fakeLock);
    return rc;
}

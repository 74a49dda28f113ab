// SPDX-License-Identifier: MIT
/* Enumeration, strings, open and close, and the calls that need no I/O. */
#include "hiduart.h"

#include "device.h"
#include "devicelist.h"
#include "hidrawbackend.h"
#include "report.h"
#include "virtualbackend.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The bridge's documented defaults until the caller sets its own. */
#define DEFAULT_TIMEOUT_MS 1000
/* Longest wait for a virtual bridge to take our connection. */
#define OPEN_TIMEOUT_MS 1000

// Always enumerates again. The count it returns fixes the numbering that later calls using the
// same vid/pid index into.
HID_UART_STATUS HidUart_GetNumDevices(uint32_t* numDevices, uint16_t vid, uint16_t pid)
{
    if (!numDevices)
        return HID_UART_INVALID_PARAMETER;
    *numDevices = hu_devicelist_refresh(vid, pid);
    return HID_UART_SUCCESS;
}

static HID_UART_STATUS entry_string(const hu_device_entry* e, char* out, uint32_t option)
{
    // Four lowercase hex digits and a NUL fit: vid 0xAB gives "00ab".
    char hex[8];
    switch (option) {
    case HID_UART_GET_VID_STR:
        (void)snprintf(hex, sizeof hex, "%04x", e->vid);
        hu_copy_string(out, HID_UART_DEVICE_STRLEN, hex);
        return HID_UART_SUCCESS;
    case HID_UART_GET_PID_STR:
        (void)snprintf(hex, sizeof hex, "%04x", e->pid);
        hu_copy_string(out, HID_UART_DEVICE_STRLEN, hex);
        return HID_UART_SUCCESS;
    case HID_UART_GET_PATH_STR:
        // Paths get the longer path limit; every other string is cut to the device string limit.
        hu_copy_string(out, HID_UART_PATH_STRLEN, e->path);
        return HID_UART_SUCCESS;
    case HID_UART_GET_SERIAL_STR:
        hu_copy_string(out, HID_UART_DEVICE_STRLEN, e->serial);
        return HID_UART_SUCCESS;
    case HID_UART_GET_MANUFACTURER_STR:
        hu_copy_string(out, HID_UART_DEVICE_STRLEN, e->manufacturer);
        return HID_UART_SUCCESS;
    case HID_UART_GET_PRODUCT_STR:
        hu_copy_string(out, HID_UART_DEVICE_STRLEN, e->product);
        return HID_UART_SUCCESS;
    default:
        // Any other option is refused, and the output buffer is left unwritten.
        return HID_UART_INVALID_PARAMETER;
    }
}

HID_UART_STATUS HidUart_GetString(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                  char* deviceString, uint32_t options)
{
    if (!deviceString)
        return HID_UART_INVALID_PARAMETER;
    hu_device_entry e;
    // The entry is copied out under the list lock, so it stays usable after a later refresh. A
    // number past the list gives NOT_FOUND.
    if (hu_devicelist_get(deviceNum, vid, pid, &e) != 0)
        return HID_UART_DEVICE_NOT_FOUND;
    return entry_string(&e, deviceString, options);
}

HID_UART_STATUS HidUart_GetOpenedString(HID_UART_DEVICE device, char* deviceString,
                                        uint32_t options)
{
    if (!deviceString)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    // hu_end passes the status through, so the device is unlocked and released on every path.
    return hu_end(d, entry_string(&d->entry, deviceString, options));
}

/* The CP2110 numbers its string descriptors 1 manufacturer, 2 product, 3 serial. */
HID_UART_STATUS HidUart_GetIndexedString(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                         uint32_t stringIndex, char* deviceString)
{
    // Index 0 is refused before the table is read, so the table maps 1 to 3 directly: index 2 asks
    // for the product string.
    static const uint32_t options[] = {0, HID_UART_GET_MANUFACTURER_STR, HID_UART_GET_PRODUCT_STR,
                                       HID_UART_GET_SERIAL_STR};
    if (!deviceString || stringIndex == 0 || stringIndex > 3)
        return HID_UART_INVALID_PARAMETER;
    return HidUart_GetString(deviceNum, vid, pid, deviceString, options[stringIndex]);
}

static HID_UART_STATUS entry_attributes(const hu_device_entry* e, uint16_t* vid, uint16_t* pid,
                                        uint16_t* release)
{
    *vid = e->vid;
    *pid = e->pid;
    *release = e->release;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetAttributes(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                      uint16_t* deviceVid, uint16_t* devicePid,
                                      uint16_t* deviceReleaseNumber)
{
    if (!deviceVid || !devicePid || !deviceReleaseNumber)
        return HID_UART_INVALID_PARAMETER;
    hu_device_entry e;
    if (hu_devicelist_get(deviceNum, vid, pid, &e) != 0)
        return HID_UART_DEVICE_NOT_FOUND;
    return entry_attributes(&e, deviceVid, devicePid, deviceReleaseNumber);
}

HID_UART_STATUS HidUart_GetOpenedAttributes(HID_UART_DEVICE device, uint16_t* deviceVid,
                                            uint16_t* devicePid, uint16_t* deviceReleaseNumber)
{
    if (!deviceVid || !devicePid || !deviceReleaseNumber)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    return hu_end(d, entry_attributes(&d->entry, deviceVid, devicePid, deviceReleaseNumber));
}

/* Opens the bridge's channel; on failure, the status that tells the caller why. */
static hu_transport* open_transport(const hu_device_entry* e, HID_UART_STATUS* status)
{
    // Starts as GONE, so a virtual open that fails without setting error reports NOT_FOUND.
    hu_open_error error = HU_OPEN_GONE;
    hu_transport* t = NULL;
    if (e->backend == HU_BACKEND_VIRTUAL) {
        t = hu_virtual_open(e->path, OPEN_TIMEOUT_MS, &error);
    } else {
        t = hu_hidraw_open(e->path);
        /* gone since enumeration, or no permission on the hidraw node */
        error = access(e->path, F_OK) == 0 ? HU_OPEN_DENIED : HU_OPEN_GONE;
    }
    if (!t)
        *status = error == HU_OPEN_GONE ? HID_UART_DEVICE_NOT_FOUND : HID_UART_DEVICE_ACCESS_ERROR;
    return t;
}

static hu_device* new_device(const hu_device_entry* e, hu_transport* t)
{
    // calloc leaves gone, refs, handle and the FIFO's head and count at zero, so the device starts
    // with an empty receive buffer.
    hu_device* d = calloc(1, sizeof *d);
    if (!d)
        return NULL;
    pthread_mutex_init(&d->lock, NULL);
    d->transport = t;
    d->entry = *e;
    d->readTimeoutMs = DEFAULT_TIMEOUT_MS;
    d->writeTimeoutMs = DEFAULT_TIMEOUT_MS;
    return d;
}

HID_UART_STATUS HidUart_Open(HID_UART_DEVICE* device, uint32_t deviceNum, uint16_t vid,
                             uint16_t pid)
{
    if (!device)
        return HID_UART_INVALID_PARAMETER;
    *device = NULL;
    hu_device_entry e;
    if (hu_devicelist_get(deviceNum, vid, pid, &e) != 0)
        return HID_UART_DEVICE_NOT_FOUND;
    HID_UART_STATUS status = HID_UART_SUCCESS;
    hu_transport* t = open_transport(&e, &status);
    if (!t)
        return status;
    hu_device* d = new_device(&e, t);
    if (!d) {
        // No device owns the transport yet, so it is closed here.
        t->ops->close(t);
        return HID_UART_UNKNOWN_ERROR;
    }
    /* Data flows only while the UART is enabled; its power-on state is not to be trusted. */
    static const uint8_t enable[] = {HU_FEATURE_UART_ENABLE, 1};
    // d is not yet registered and no other thread can reach it, so feature calls go ahead without
    // the device lock.
    status = hu_set_feature(d, enable, sizeof enable);
    /* Reading it back proves the bridge answers: a virtual bridge busy with another host drops
     * the connection instead. */
    uint8_t answer[HU_REPORT_SIZE];
    if (status == HID_UART_SUCCESS)
        status = hu_get_feature(d, HU_FEATURE_UART_ENABLE, answer, 2);
    // The bridge must report the UART as enabled (byte 1 equal to 1); any other answer fails the
    // open.
    if (status == HID_UART_SUCCESS && answer[1] != 1)
        status = HID_UART_DEVICE_IO_FAILED;
    // A virtual bridge that hangs up during these two reports is taken to serve another program,
    // so the caller sees an access error rather than an I/O failure.
    if (status != HID_UART_SUCCESS && d->gone && e.backend == HU_BACKEND_VIRTUAL)
        status = HID_UART_DEVICE_ACCESS_ERROR; /* hung up on us: it serves another program */
    if (status != HID_UART_SUCCESS) {
        // The device never entered the registry, so refs is set to 1 and this release drops it to
        // 0. That destroys the device and closes its transport.
        d->refs = 1;
        hu_handles_release(d);
        return status;
    }
    // When no slot is free, hu_handles_add has already freed d and its transport, so there is
    // nothing left to clean up here.
    HID_UART_DEVICE handle = hu_handles_add(d);
    if (!handle)
        return HID_UART_DEVICE_ACCESS_ERROR;
    *device = handle;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_Close(HID_UART_DEVICE device)
{
    // Only ends the handle. The device is freed once no call in progress still holds it.
    return hu_handles_remove(device) == 0 ? HID_UART_SUCCESS : HID_UART_INVALID_HANDLE;
}

HID_UART_STATUS HidUart_IsOpened(HID_UART_DEVICE device, int* opened)
{
    if (!opened)
        return HID_UART_INVALID_PARAMETER;
    // Takes only a reference and not the device lock, so it answers without waiting for a read or
    // write in progress. *opened is set to 0 for a dead handle too.
    hu_device* d = hu_handles_acquire(device);
    *opened = d != NULL;
    if (!d)
        return HID_UART_INVALID_HANDLE;
    hu_handles_release(d);
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_SetTimeouts(HID_UART_DEVICE device, uint32_t readTimeoutMs,
                                    uint32_t writeTimeoutMs)
{
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    // Stored unchecked and under the device lock. A read time-out of 0 means reads return at once
    // with whatever has arrived.
    d->readTimeoutMs = readTimeoutMs;
    d->writeTimeoutMs = writeTimeoutMs;
    return hu_end(d, HID_UART_SUCCESS);
}

HID_UART_STATUS HidUart_GetTimeouts(HID_UART_DEVICE device, uint32_t* readTimeoutMs,
                                    uint32_t* writeTimeoutMs)
{
    if (!readTimeoutMs || !writeTimeoutMs)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    *readTimeoutMs = d->readTimeoutMs;
    *writeTimeoutMs = d->writeTimeoutMs;
    return hu_end(d, HID_UART_SUCCESS);
}

/* Reset, GPIO latch writes and one-time-programmable settings could brick or re-enumerate a
 * real bridge and the meter needs none of them, so they are refused on every bridge. */
HID_UART_STATUS HidUart_Reset(HID_UART_DEVICE device)
{
    hu_device* d = hu_begin(device);
    // The handle is still checked, so a dead handle gives INVALID_HANDLE rather than
    // NOT_SUPPORTED.
    return d ? hu_end(d, HID_UART_DEVICE_NOT_SUPPORTED) : HID_UART_INVALID_HANDLE;
}

/* The vendor's signature: latchValue is an output, left alone since nothing is read. */
// NOLINTNEXTLINE(readability-non-const-parameter)
HID_UART_STATUS HidUart_ReadLatch(HID_UART_DEVICE device, uint16_t* latchValue)
{
    // A NULL output is refused before the handle is looked at.
    if (!latchValue)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    return d ? hu_end(d, HID_UART_DEVICE_NOT_SUPPORTED) : HID_UART_INVALID_HANDLE;
}

HID_UART_STATUS HidUart_WriteLatch(HID_UART_DEVICE device, uint16_t latchValue, uint16_t latchMask)
{
    (void)latchValue;
    (void)latchMask;
    hu_device* d = hu_begin(device);
    return d ? hu_end(d, HID_UART_DEVICE_NOT_SUPPORTED) : HID_UART_INVALID_HANDLE;
}

HID_UART_STATUS HidUart_GetLibraryVersion(uint8_t* major, uint8_t* minor, int* release)
{
    if (!major || !minor || !release)
        return HID_UART_INVALID_PARAMETER;
    *major = 1;
    *minor = 0;
    *release = 1;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int* release)
{
    if (!major || !minor || !release)
        return HID_UART_INVALID_PARAMETER;
    int ma = 0;
    int mi = 0;
    int patch = 0;
    hu_hidraw_version(&ma, &mi, &patch);
    *major = (uint8_t)ma;
    *minor = (uint8_t)mi;
    *release = patch;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetHidGuid(void* guid)
{
    /* {4D1E55B2-F16F-11CF-88CB-001111000030} in GUID memory layout (first three fields
     * little-endian). */
    static const uint8_t hidGuid[16] = {0xB2, 0x55, 0x1E, 0x4D, 0x6F, 0xF1, 0xCF, 0x11,
                                        0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};
    if (!guid)
        return HID_UART_INVALID_PARAMETER;
    // Exactly 16 bytes are written, so guid must point to at least 16.
    memcpy(guid, hidGuid, sizeof hidGuid);
    return HID_UART_SUCCESS;
}

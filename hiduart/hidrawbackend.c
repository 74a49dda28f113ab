// SPDX-License-Identifier: MIT
#include "hidrawbackend.h"

#include <hidapi/hidapi.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// base must stay the first member: each op casts the hu_transport pointer it receives back to this
// struct.
typedef struct hidraw_transport
{
    hu_transport base;
    hid_device* dev;
} hidraw_transport;

static pthread_once_t initOnce = PTHREAD_ONCE_INIT;
static int initFailed;
/* hidapi keeps one error string for the whole process, which enumerating and opening both
 * replace; two threads doing so at once could free it twice. */
static pthread_mutex_t globalLock = PTHREAD_MUTEX_INITIALIZER;

static void init_hidapi(void)
{
    // Runs once per process through pthread_once. A failed hid_init is remembered, and every later
    // enumerate or open then returns nothing.
    initFailed = hid_init() != 0;
}

static int ready(void)
{
    pthread_once(&initOnce, init_hidapi);
    return !initFailed;
}

/* hidapi hands out wide strings; we answer in UTF-8. */
static void wide_to_utf8(char* dst, size_t size, const wchar_t* src)
{
    // tmp holds twice the path limit. Encoding stops at the last whole character that leaves room
    // for the NUL, then hu_copy_string fits the result into dst. For example 0xE9 is below 0x800,
    // so it becomes 0xC3 0xA9.
    char tmp[HID_UART_PATH_STRLEN * 2];
    size_t n = 0;
    // A NULL source, as hidapi gives for a missing string, yields an empty string.
    for (; src && *src; ++src) {
        uint32_t c = (uint32_t)*src;
        uint8_t b[4];
        size_t len;
        if (c < 0x80) {
            b[0] = (uint8_t)c;
            len = 1;
        } else if (c < 0x800) {
            b[0] = (uint8_t)(0xC0 | (c >> 6));
            b[1] = (uint8_t)(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            b[0] = (uint8_t)(0xE0 | (c >> 12));
            b[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            b[2] = (uint8_t)(0x80 | (c & 0x3F));
            len = 3;
        } else if (c < 0x110000) {
            b[0] = (uint8_t)(0xF0 | (c >> 18));
            b[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            b[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            b[3] = (uint8_t)(0x80 | (c & 0x3F));
            len = 4;
        } else {
            // Values above 0x10FFFF are not encodable in UTF-8 and are skipped.
            continue;
        }
        // The >= keeps one byte free for the terminating NUL.
        if (n + len >= sizeof tmp)
            break;
        memcpy(tmp + n, b, len);
        n += len;
    }
    tmp[n] = '\0';
    hu_copy_string(dst, size, tmp);
}

void hu_hidraw_enumerate(uint16_t vid, uint16_t pid, hu_entry_sink sink, void* ctx)
{
    if (!ready())
        return;
    // Only the hidapi call is locked. The list it returns belongs to this call and is walked and
    // freed without the lock.
    pthread_mutex_lock(&globalLock);
    struct hid_device_info* all = hid_enumerate(vid, pid);
    pthread_mutex_unlock(&globalLock);
    for (struct hid_device_info* d = all; d; d = d->next) {
        hu_device_entry e;
        // Zeroed so that padding and every field not set below are zero.
        memset(&e, 0, sizeof e);
        e.backend = HU_BACKEND_HIDRAW;
        e.vid = d->vendor_id;
        e.pid = d->product_id;
        e.release = d->release_number;
        hu_copy_string(e.path, sizeof e.path, d->path);
        wide_to_utf8(e.serial, sizeof e.serial, d->serial_number);
        wide_to_utf8(e.manufacturer, sizeof e.manufacturer, d->manufacturer_string);
        wide_to_utf8(e.product, sizeof e.product, d->product_string);
        // e lives on this stack frame, so the sink must copy it; append does.
        sink(ctx, &e);
    }
    hid_free_enumeration(all);
}

static int hr_write(hu_transport* t, const uint8_t* report, size_t len, int timeoutMs)
{
    (void)timeoutMs; /* hidraw writes block until the kernel takes the report */
    hidraw_transport* h = (hidraw_transport*)t;
    // Every hidapi failure becomes HU_IO_GONE, and any success returns 0 whatever byte count
    // hidapi reported.
    return hid_write(h->dev, report, len) < 0 ? HU_IO_GONE : 0;
}

static int hr_read(hu_transport* t, uint8_t* buf, size_t size, int timeoutMs)
{
    hidraw_transport* h = (hidraw_transport*)t;
    // hid_read_timeout gives 0 when the time-out passes with nothing read, so only a negative
    // result means the device went away.
    int n = hid_read_timeout(h->dev, buf, size, timeoutMs);
    return n < 0 ? HU_IO_GONE : n;
}

static int hr_set_feature(hu_transport* t, const uint8_t* report, size_t len)
{
    hidraw_transport* h = (hidraw_transport*)t;
    return hid_send_feature_report(h->dev, report, len) < 0 ? HU_IO_GONE : 0;
}

static int hr_get_feature(hu_transport* t, uint8_t* buf, size_t size, hu_fifo* spill)
{
    (void)spill; /* feature and interrupt reports travel apart on a real device */
    hidraw_transport* h = (hidraw_transport*)t;
    int n = hid_get_feature_report(h->dev, buf, size);
    if (n < 0)
        return HU_IO_GONE;
    // Clamps the count to the buffer size, so callers never see more bytes than buf holds.
    return n > (int)size ? (int)size : n;
}

static void hr_close(hu_transport* t)
{
    hidraw_transport* h = (hidraw_transport*)t;
    // The transport owns the hidapi handle: closing it and freeing the wrapper happen together.
    hid_close(h->dev);
    free(h);
}

static const hu_transport_ops hidrawOps = {hr_write, hr_read, hr_set_feature, hr_get_feature,
                                           hr_close};

hu_transport* hu_hidraw_open(const char* path)
{
    if (!ready())
        return NULL;
    pthread_mutex_lock(&globalLock);
    // Locked for the same reason as enumeration: opening also replaces hidapi's shared error
    // string.
    hid_device* dev = hid_open_path(path);
    pthread_mutex_unlock(&globalLock);
    if (!dev)
        return NULL;
    hidraw_transport* h = calloc(1, sizeof *h);
    if (!h) {
        // Without the wrapper nothing would own dev, so it is closed here.
        hid_close(dev);
        return NULL;
    }
    h->base.ops = &hidrawOps;
    h->dev = dev;
    return &h->base;
}

void hu_hidraw_version(int* major, int* minor, int* patch)
{
    *major = HID_API_VERSION_MAJOR;
    *minor = HID_API_VERSION_MINOR;
    *patch = HID_API_VERSION_PATCH;
}

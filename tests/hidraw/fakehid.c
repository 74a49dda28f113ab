// SPDX-License-Identifier: MIT
/* The hidapi calls, answered by the emulated CP2110s of fakestate.h. */
#include "fakestate.h"

#include <errno.h>
#include <hidapi/hidapi.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* hidapi 0.13 keeps one error string for the whole process, replaced by hid_init, hid_enumerate
 * and hid_open_path: two of them at once may free it twice. Staying inside a little longer lets
 * such an overlap show. */
static void enter_global(void)
{
    // The post-increment test counts an overlap when another caller is already inside.
    pthread_mutex_lock(&fakeLock);
    if (fakeGlobalActive++ > 0)
        ++fakeGlobalOverlaps;
    pthread_mutex_unlock(&fakeLock);
    // The yields happen outside fakeLock, so other threads can enter meanwhile.
    for (int i = 0; i < 100; ++i)
        sched_yield();
}

static void leave_global(void)
{
    pthread_mutex_lock(&fakeLock);
    --fakeGlobalActive;
    pthread_mutex_unlock(&fakeLock);
}

// Counts calls so tests can check how often the library initialises hidapi. The count is kept
// inside the global section, since hid_init replaces the shared error string.
int hid_init(void)
{
    enter_global();
    pthread_mutex_lock(&fakeLock);
    ++fakeInitCalls;
    pthread_mutex_unlock(&fakeLock);
    leave_global();
    return 0;
}

int hid_exit(void)
{
    return 0;
}

// A vid or pid of 0 matches any value. Unused and unplugged slots never match.
static int matches(const fake_device* d, unsigned short vid, unsigned short pid)
{
    return d->used && d->present && (vid == 0 || vid == d->vid) && (pid == 0 || pid == d->pid);
}

// Heap copy freed by hid_free_enumeration; NULL when malloc fails.
static wchar_t* copy_wide(const wchar_t* s)
{
    wchar_t* c = malloc((wcslen(s) + 1) * sizeof *c);
    if (c)
        wcscpy(c, s);
    return c;
}

static struct hid_device_info* new_info(const fake_device* d)
{
    struct hid_device_info* info = calloc(1, sizeof *info);
    if (!info)
        return NULL;
    info->path = strdup(d->path);
    info->vendor_id = d->vid;
    info->product_id = d->pid;
    info->serial_number = d->serialNull ? NULL : copy_wide(d->serial);
    info->release_number = d->release;
    info->manufacturer_string = copy_wide(d->manufacturer);
    info->product_string = copy_wide(d->product);
    info->usage_page = 0xFF00;
    info->usage = 0x01;
    info->interface_number = 0;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

// An armed failure yields NULL, as when no device matches. The tail pointer keeps the list in slot
// order, and a device whose entry cannot be allocated is left out.
struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    struct hid_device_info* head = NULL;
    struct hid_device_info** tail = &head;
    enter_global();
    pthread_mutex_lock(&fakeLock);
    if (!fake_take_failure(FAKE_HID_ENUMERATE)) {
        for (int i = 0; i < FAKE_HID_MAX_DEVICES; ++i) {
            if (!matches(&fakeDevices[i], vendor_id, product_id))
                continue;
            *tail = new_info(&fakeDevices[i]);
            if (*tail)
                tail = &(*tail)->next;
        }
    }
    pthread_mutex_unlock(&fakeLock);
    leave_global();
    return head;
}

// Frees each string new_info allocated; the NULL serial of a serialNull device passes harmlessly
// through free.
void hid_free_enumeration(struct hid_device_info* devs)
{
    while (devs) {
        struct hid_device_info* next = devs->next;
        free(devs->path);
        free(devs->serial_number);
        free(devs->manufacturer_string);
        free(devs->product_string);
        free(devs);
        devs = next;
    }
}

hid_device* hid_open_path(const char* path)
{
    hid_device* dev = NULL;
    enter_global();
    pthread_mutex_lock(&fakeLock);
    // The armed flag is consumed on the first pass and ends the loop, so the open fails even when
    // the path exists.
    for (int i = 0; i < FAKE_HID_MAX_DEVICES && !fake_take_failure(FAKE_HID_OPEN); ++i) {
        fake_device* d = &fakeDevices[i];
        if (!d->used || !d->present || strcmp(d->path, path) != 0)
            continue;
        dev = calloc(1, sizeof *dev);
        if (dev) {
            dev->slot = i;
            dev->generation = d->generation;
            // The handle records the generation it opened, and the count keeps fake_hid_add from
            // reusing the slot.
            ++d->openHandles;
        }
        break;
    }
    pthread_mutex_unlock(&fakeLock);
    leave_global();
    return dev;
}

void hid_close(hid_device* dev)
{
    if (!dev)
        return;
    pthread_mutex_lock(&fakeLock);
    // Balanced even after fake_hid_reset, which keeps openHandles.
    --fakeDevices[dev->slot].openHandles;
    pthread_mutex_unlock(&fakeLock);
    free(dev);
}

/* The device behind a handle, or NULL once it was unplugged. With fakeLock held. */
static fake_device* live(hid_device* dev)
{
    fake_device* d = &fakeDevices[dev->slot];
    return d->present && d->generation == dev->generation ? d : NULL;
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    int rc = -1;
    pthread_mutex_lock(&fakeLock);
    fake_device* d = live(dev);
    if (d && !fake_take_failure(FAKE_HID_WRITE) && length > 0 && length <= FAKE_HID_REPORT_SIZE) {
        fake_log_add(&d->output, data, length);
        rc = (int)length;
        // The write that brings the count to zero is still logged and succeeds; only then is the
        // device gone.
        if (d->writesBeforeUnplug > 0 && --d->writesBeforeUnplug == 0) {
            d->present = 0;
            ++d->generation;
            pthread_cond_broadcast(&fakeChanged);
        }
    }
    pthread_mutex_unlock(&fakeLock);
    return rc;
}

// The nanoseconds carry into seconds: 700000000 ns plus 500 ms gives 1200000000, so one second is
// added and 200000000 remain.
static void deadline_after(struct timespec* ts, int ms)
{
    clock_gettime(CLOCK_REALTIME, ts); /* the clock of a default condition variable */
    ts->tv_sec += ms / 1000;
    ts->tv_nsec += (long)(ms % 1000) * 1000000L;
    if (ts->tv_nsec >= 1000000000L) {
        ts->tv_sec += 1;
        ts->tv_nsec -= 1000000000L;
    }
}

/* Waits for input or removal; returns 0 when the time ran out. With fakeLock held. */
static int wait_input(hid_device* dev, int ms)
{
    struct timespec until;
    deadline_after(&until, ms);
    int rc = 0;
    fake_device* d = &fakeDevices[dev->slot];
    // Announced before sleeping, with a broadcast, so fake_hid_wait_for_reader sees the reader
    // blocked. A negative ms waits without limit.
    ++d->readersWaiting;
    pthread_cond_broadcast(&fakeChanged);
    while (live(dev) && d->inputCount == 0 && rc != ETIMEDOUT) {
        if (ms < 0)
            pthread_cond_wait(&fakeChanged, &fakeLock);
        else
            rc = pthread_cond_timedwait(&fakeChanged, &fakeLock, &until);
    }
    --d->readersWaiting;
    return rc != ETIMEDOUT;
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    int rc = -1;
    pthread_mutex_lock(&fakeLock);
    // Recorded before the liveness check, so even a read on a dead handle shows its timeout.
    fakeDevices[dev->slot].lastReadTimeout = milliseconds;
    fake_device* d = live(dev);
    if (d && !fake_take_failure(FAKE_HID_READ)) {
        // A timeout of 0 polls without waiting.
        if (d->inputCount == 0 && milliseconds != 0)
            wait_input(dev, milliseconds);
        // Checked again after the wait: an unplug gives -1, and a timeout with nothing queued
        // gives 0.
        d = live(dev);
        rc = d ? 0 : -1;
        if (d && d->inputCount > 0) {
            fake_report* r = &d->input[d->inputHead];
            // A report longer than the caller's buffer is cut, and the rest of it is discarded.
            size_t n = r->len < length ? r->len : length;
            memcpy(data, r->bytes, n);
            d->inputHead = (d->inputHead + 1) % FAKE_QUEUE;
            --d->inputCount;
            rc = (int)n;
        }
    }
    pthread_mutex_unlock(&fakeLock);
    return rc;
}

int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    return hid_read_timeout(dev, data, length, -1);
}

// Blocking is decided only by the timeout each read passes.
int hid_set_nonblocking(hid_device* dev, int nonblock)
{
    (void)dev;
    (void)nonblock;
    return 0;
}

const wchar_t* hid_error(hid_device* dev)
{
    (void)dev;
    return L"fake hidapi: call failed";
}

// SPDX-License-Identifier: MIT
#include "handles.h"

#include <stdlib.h>

enum
{
    MAX_OPEN = 64
};

static pthread_mutex_t registryLock = PTHREAD_MUTEX_INITIALIZER;
// One slot per open device, up to 64; a NULL slot is free.
static hu_device* live[MAX_OPEN];
/* Starts away from small numbers so that a stray integer is unlikely to name a device. */
static uintptr_t nextHandle = 0x4855a001u;

// Reached only when the last reference goes, or from hu_handles_add when no slot is free. The
// transport's close frees the transport itself.
static void destroy(hu_device* d)
{
    if (d->transport)
        d->transport->ops->close(d->transport);
    pthread_mutex_destroy(&d->lock);
    free(d);
}

HID_UART_DEVICE hu_handles_add(hu_device* d)
{
    pthread_mutex_lock(&registryLock);
    for (int i = 0; i < MAX_OPEN; ++i) {
        if (!live[i]) {
            // Numbers come from a counter that only moves up under registryLock, so a reused slot
            // gets a new number and an old handle stops matching. refs starts at 1 for the
            // registry's own reference.
            d->handle = nextHandle++;
            d->refs = 1;
            live[i] = d;
            pthread_mutex_unlock(&registryLock);
            /* A serial number dressed as the vendor's pointer type, never dereferenced. */
            return (HID_UART_DEVICE)d->handle; // NOLINT(performance-no-int-to-ptr)
        }
    }
    pthread_mutex_unlock(&registryLock);
    destroy(d);
    return NULL;
}

static int find(HID_UART_DEVICE handle)
{
    uintptr_t h = (uintptr_t)handle;
    // A NULL handle never names a device.
    if (h == 0)
        return -1;
    for (int i = 0; i < MAX_OPEN; ++i) {
        if (live[i] && live[i]->handle == h)
            return i;
    }
    return -1;
}

hu_device* hu_handles_acquire(HID_UART_DEVICE handle)
{
    pthread_mutex_lock(&registryLock);
    int i = find(handle);
    hu_device* d = i >= 0 ? live[i] : NULL;
    if (d)
        ++d->refs;
    pthread_mutex_unlock(&registryLock);
    return d;
}

void hu_handles_release(hu_device* d)
{
    pthread_mutex_lock(&registryLock);
    // The count is changed under the registry lock, but destroy runs after it is released, so
    // closing the transport never holds up lookups on other handles.
    int last = --d->refs == 0;
    pthread_mutex_unlock(&registryLock);
    if (last)
        destroy(d);
}

int hu_handles_remove(HID_UART_DEVICE handle)
{
    pthread_mutex_lock(&registryLock);
    int i = find(handle);
    hu_device* d = i >= 0 ? live[i] : NULL;
    // Emptying the slot first makes new lookups fail, while calls that already hold the device
    // keep it until their own release.
    if (d)
        live[i] = NULL;
    pthread_mutex_unlock(&registryLock);
    if (!d)
        return -1;
    hu_handles_release(d); /* the registry's own reference */
    return 0;
}

// SPDX-License-Identifier: MIT
/*
 * Open devices and the registry of live handles. A handle is a serial number, never a pointer,
 * and numbers are never reused: a stale or made-up handle is recognised and refused instead of
 * being dereferenced. A device is freed only when the last call using it has returned, so
 * closing from one thread while another reads is safe.
 */
#pragma once

#include "devicelist.h"
#include "fifo.h"
#include "hiduart.h"
#include "transport.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hu_device
{
    pthread_mutex_t lock; /* serialises every call on this device */
    hu_transport* transport;
    hu_device_entry entry;
    hu_fifo rx; /* received bytes not yet read */
    uint32_t readTimeoutMs;
    uint32_t writeTimeoutMs;
    int gone; /* the device vanished; only Close is left to do */
    /* registry bookkeeping, under the registry's lock */
    uintptr_t handle;
    int refs;
} hu_device;

/* Takes ownership of d (transport included) and returns its new handle, or NULL when the
 * registry is full (d is then freed). */
HID_UART_DEVICE hu_handles_add(hu_device* d);
/* Looks a handle up and holds the device for one call; NULL when the handle is not live. */
hu_device* hu_handles_acquire(HID_UART_DEVICE handle);
void hu_handles_release(hu_device* d);
/* Ends a handle: later lookups fail; the device goes once no call holds it. Returns 0 or -1. */
int hu_handles_remove(HID_UART_DEVICE handle);

#ifdef __cplusplus
}
#endif

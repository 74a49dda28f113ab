// SPDX-License-Identifier: MIT
/*
 * One open bridge as the library core sees it: a channel for HID reports. The hidraw backend
 * passes them to the kernel through hidapi, the virtual backend over a Unix socket; both use
 * the report layer (report.h) for the bytes inside.
 */
#pragma once

#include "fifo.h"

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    HU_IO_GONE = -1,     /* the device vanished or the channel broke */
    HU_IO_TIMED_OUT = -2 /* nothing moved within the time allowed */
};

/* Why a bridge would not open. */
typedef enum
{
    HU_OPEN_GONE,   /* vanished since enumeration */
    HU_OPEN_DENIED, /* no permission, or a bridge of another user */
    HU_OPEN_BUSY    /* another program has it */
} hu_open_error;

typedef struct hu_transport hu_transport;

typedef struct hu_transport_ops
{
    /* Sends one output report, ID first; returns 0 or an HU_IO_ code. */
    int (*writeReport)(hu_transport* t, const uint8_t* report, size_t len, int timeoutMs);
    /* Waits up to timeoutMs for one input report; returns its length, 0 when none came, or
     * HU_IO_GONE. A time-out of 0 only looks. */
    int (*readReport)(hu_transport* t, uint8_t* buf, size_t size, int timeoutMs);
    /* Sends a feature report, ID first; returns 0 or an HU_IO_ code. */
    int (*setFeature)(hu_transport* t, const uint8_t* report, size_t len);
    /* buf[0] holds the report ID; returns the report's length with its ID, or an HU_IO_ code.
     * Data that arrives meanwhile is kept in spill. */
    int (*getFeature)(hu_transport* t, uint8_t* buf, size_t size, hu_fifo* spill);
    void (*close)(hu_transport* t);
} hu_transport_ops;

struct hu_transport
{
    const hu_transport_ops* ops;
};

static inline int64_t hu_now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

#ifdef __cplusplus
}
#endif

// SPDX-License-Identifier: MIT
/* State of the emulated bridges, shared by the hidapi side and the test controls. */
#pragma once

#include "fakehid.h"

#include <pthread.h>

enum
{
    FAKE_QUEUE = 256,
    FAKE_LOG = 512,
    FAKE_STRING = 512
};

typedef struct fake_report
{
    uint8_t bytes[FAKE_HID_REPORT_SIZE];
    size_t len;
} fake_report;

typedef struct fake_log
{
    fake_report reports[FAKE_LOG];
    int count;
} fake_log;

typedef struct fake_device
{
    int used;
    int present;
    unsigned generation; /* bumped on unplug, so handles from before stay dead */
    uint16_t vid, pid, release;
    char path[64];
    int serialNull;
    wchar_t serial[FAKE_STRING];
    wchar_t manufacturer[FAKE_STRING];
    wchar_t product[FAKE_STRING];

    uint8_t uartEnabled;
    int ignoreEnable;
    uint8_t config[8];  /* payload of 0x50 */
    uint8_t status[6];  /* payload of 0x42 */
    uint8_t version[2]; /* payload of 0x46 */

    fake_report input[FAKE_QUEUE];
    int inputHead, inputCount;
    int readersWaiting;
    int lastReadTimeout;
    int writesBeforeUnplug; /* -1: none pending */
    int openHandles;
    uint8_t shortId;
    int shortLen;

    fake_log output;
    fake_log features;
} fake_device;

struct hid_device_
{
    int slot;
    unsigned generation;
};

extern pthread_mutex_t fakeLock;
extern pthread_cond_t fakeChanged;
extern fake_device fakeDevices[FAKE_HID_MAX_DEVICES];
extern int fakeFailNext[FAKE_HID_CALL_COUNT];
extern int fakeForbidden;
extern int fakeInitCalls;
extern int fakeGlobalActive;
extern int fakeGlobalOverlaps;

/* With fakeLock held. */
void fake_power_on(fake_device* d);
void fake_log_add(fake_log* log, const uint8_t* bytes, size_t len);
int fake_take_failure(fake_hid_call call);

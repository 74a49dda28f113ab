// SPDX-License-Identifier: MIT
/*
 * A stand-in for hidapi with emulated CP2110 bridges, so the hidraw backend can run without
 * hardware. It defines the hid_* functions and the controls below for the tests; one copy of its
 * state is shared by the library under test and the test, both reaching the same object.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    FAKE_HID_MAX_DEVICES = 8,
    FAKE_HID_REPORT_SIZE = 64
};

/* Calls that fake_hid_fail_next can make fail once. */
typedef enum
{
    FAKE_HID_ENUMERATE,
    FAKE_HID_OPEN,
    FAKE_HID_WRITE,
    FAKE_HID_READ,
    FAKE_HID_SET_FEATURE,
    FAKE_HID_GET_FEATURE,
    FAKE_HID_CALL_COUNT
} fake_hid_call;

typedef struct fake_hid_desc
{
    uint16_t vid;
    uint16_t pid;
    uint16_t release;
    const char* path;
    const wchar_t* serial; /* may be NULL, as hidapi allows */
    const wchar_t* manufacturer;
    const wchar_t* product;
} fake_hid_desc;

/* Removes every device and forgets all logs and pending failures. */
void fake_hid_reset(void);
/* Plugs in a device (UART disabled, as after power-on); returns its slot or -1. */
int fake_hid_add(const fake_hid_desc* desc);
/* Pulls the device: every call on its open handles fails, blocked reads return -1. */
void fake_hid_unplug(int slot);
/* Plugs it in again at the same path, powered up afresh; old handles stay dead. */
void fake_hid_replug(int slot);
/* Unplugs the device once `reports` more output reports have gone through. */
void fake_hid_unplug_after_writes(int slot, int reports);
/* The next call of that kind fails (returns -1 or NULL) once, the device stays. */
void fake_hid_fail_next(fake_hid_call call);

/* The bridge sends one input report. Returns 1, or 0 when dropped because the UART is off. */
int fake_hid_receive(int slot, const uint8_t* report, size_t len);
/* Input reports waiting on the host side. */
int fake_hid_pending_input(int slot);
/* Waits (a few seconds at most) until a read blocks on an empty queue; returns 1 if one did. */
int fake_hid_wait_for_reader(int slot);
/* The time-out of the last read call on the device (-1 blocks). */
int fake_hid_last_read_timeout(int slot);

/* Output reports written so far, in order; copies report i into out, returns its length. */
int fake_hid_output_count(int slot);
size_t fake_hid_output_report(int slot, int i, uint8_t out[FAKE_HID_REPORT_SIZE]);
/* Feature reports set so far, in order, the same way. */
int fake_hid_feature_count(int slot);
size_t fake_hid_feature_report(int slot, int i, uint8_t out[FAKE_HID_REPORT_SIZE]);
/* Feature reports refused because they could damage a real bridge (reset, GPIO, OTP). */
int fake_hid_forbidden_count(void);

int fake_hid_uart_enabled(int slot);
/* A broken bridge ignores enable requests. */
void fake_hid_ignore_enable(int slot, int ignore);
void fake_hid_set_status(int slot, uint16_t txFifo, uint16_t rxFifo, uint8_t errors,
                         uint8_t lineBreak);
void fake_hid_set_version(int slot, uint8_t partNumber, uint8_t version);
/* The bridge answers feature `id` with only `len` bytes, ID included (0: full answers again). */
void fake_hid_short_feature(int slot, uint8_t id, int len);
/* Times two calls that touch hidapi's process-wide state (init, enumerate, open) overlapped. */
int fake_hid_global_overlaps(void);
/* hid_device objects of the slot not closed yet. */
int fake_hid_open_handles(int slot);
int fake_hid_init_calls(void);

#ifdef __cplusplus
}
#endif

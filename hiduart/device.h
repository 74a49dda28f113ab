// SPDX-License-Identifier: MIT
/* Helpers shared by the API files: holding a device for one call and its feature reports. */
#pragma once

#include "handles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Holds and locks the device of `handle` for one call; NULL when the handle is not live. */
hu_device* hu_begin(HID_UART_DEVICE handle);
/* Unlocks and lets go of the device; returns status for tail calls. */
HID_UART_STATUS hu_end(hu_device* d, HID_UART_STATUS status);

/* Feature reports on a held device; a vanished device gives HID_UART_DEVICE_IO_FAILED. */
HID_UART_STATUS hu_set_feature(hu_device* d, const uint8_t* report, size_t len);
/* Reads feature `id` into buf (HU_REPORT_SIZE bytes); fails when fewer than minLen bytes came. */
HID_UART_STATUS hu_get_feature(hu_device* d, uint8_t id, uint8_t* buf, int minLen);

#ifdef __cplusplus
}
#endif

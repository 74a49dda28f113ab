// SPDX-License-Identifier: MIT
/*
 * Control interface of the HidUart test double: a bridge library that records every call with
 * its arguments, one line per call, and can be told to fail or misbehave. Tests load the double
 * by path (like the binding does) and resolve these names from the same handle.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DOUBLE_API __attribute__((visibility("default")))

/* Forgets devices, failures, queued read data and the call log. */
DOUBLE_API void Double_Reset(void);
/* Appends a bridge with these strings (either may be empty). Returns its index, or -1. */
DOUBLE_API int Double_AddDevice(const char* serial, const char* path);
/* Makes every later call of `name` (e.g. "HidUart_Read") return `status`; 0 undoes it.
 * A failing call writes no output. */
DOUBLE_API void Double_FailCall(const char* name, int status);
/* Queues bytes that later HidUart_Read calls hand out. */
DOUBLE_API void Double_SetReadData(const uint8_t* data, uint32_t size);
/* HidUart_Read reports `extra` more bytes than were asked for (it writes only what was asked). */
DOUBLE_API void Double_SetReadOverreport(uint32_t extra);
/* HidUart_GetString fills the whole buffer (260 or 512 bytes) without a terminating NUL. */
DOUBLE_API void Double_SetUnterminatedStrings(int on);
/* HidUart_Open succeeds but hands out a null handle. */
DOUBLE_API void Double_SetOpenNullHandle(int on);
/* The calls so far, one per line: "HidUart_Open(0,0x10c4,0xea80)". Valid until the next call. */
DOUBLE_API const char* Double_CallLog(void);
/* While on, HidUart_Open waits (up to 10 s) as a bridge that does not answer; safe to switch
 * from another thread than the one opening. */
DOUBLE_API void Double_HoldOpen(int on);

#ifdef __cplusplus
}
#endif

// SPDX-License-Identifier: MIT
/* Real CP2110 bridges through hidapi's hidraw backend. */
#pragma once

#include "devicelist.h"
#include "transport.h"

#ifdef __cplusplus
extern "C" {
#endif

void hu_hidraw_enumerate(uint16_t vid, uint16_t pid, hu_entry_sink sink, void* ctx);
/* Returns NULL when the device cannot be opened. */
hu_transport* hu_hidraw_open(const char* path);
/* hidapi's version, for HidUart_GetHidLibraryVersion. */
void hu_hidraw_version(int* major, int* minor, int* patch);

#ifdef __cplusplus
}
#endif

// SPDX-License-Identifier: MIT
/* Virtual bridges: Unix sockets in the folder of hiduart_virtual_dir(), speaking the wire
 * protocol described in hiduart_virtual.h. */
#pragma once

#include "devicelist.h"
#include "transport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lists live sockets in sorted name order. Skipped: a socket that refuses connection (stale),
 * whose queue stays full (busy), or served by another user; and every socket of a folder that
 * fails the trust checks of hiduart_virtual.h. */
void hu_virtual_enumerate(uint16_t vid, uint16_t pid, hu_entry_sink sink, void* ctx);
/* Connects within timeoutMs; returns NULL with *error set when the bridge cannot be had. */
hu_transport* hu_virtual_open(const char* path, int timeoutMs, hu_open_error* error);

#ifdef __cplusplus
}
#endif

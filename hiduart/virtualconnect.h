// SPDX-License-Identifier: MIT
/* Connecting to a virtual bridge's socket: never blocking past a deadline, and only to a bridge
 * served by our own uid or root. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum
{
    HU_CONNECT_OK,
    HU_CONNECT_GONE,   /* no socket there, or nobody listens: a stale file */
    HU_CONNECT_BUSY,   /* its listen queue stayed full until the deadline */
    HU_CONNECT_FOREIGN /* served by another user: never talked to */
} hu_connect_result;

/* On HU_CONNECT_OK, *fd is a connected non-blocking SOCK_SEQPACKET socket; else it is -1. */
hu_connect_result hu_virtual_connect(const char* path, int timeoutMs, int* fd);

/* Prints "hiduart: <text>" on standard error, unless one of the last few lines said the same:
 * enumeration runs again and again, and the user needs to be told once. */
void hu_warn_once(const char* text);

#ifdef __cplusplus
}
#endif

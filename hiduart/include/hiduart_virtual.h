// SPDX-License-Identifier: MIT
/*
 * Where virtual bridges live. A virtual bridge is a Unix socket named "*.sock" in one folder;
 * the bridge library lists each after the real hidraw bridges, the hot-plug watcher watches the
 * folder, and the virtual meter creates its socket there. Its device-path string is the socket's
 * absolute path.
 *
 * The folder: $HIDUART_VIRTUAL_DIR if set (tests use it to stay apart), else
 * $XDG_RUNTIME_DIR/hiduart-virtual, else /tmp/hiduart-virtual-<uid>.
 *
 * Trust: the last of these sits in world-writable /tmp under a name anyone can guess, so another
 * user could create it first and serve fake meters in it. Whichever folder is chosen, it is used
 * only when it is a real directory (not a symbolic link), owned by us and writable by nobody
 * else; and a bridge is talked to only when the process behind its socket runs as our uid or as
 * root.
 */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Wire protocol of a virtual bridge. The socket is a SOCK_SEQPACKET Unix socket; every message
 * is one kind byte followed by one HID report exactly as a CP2110 exchanges it, report ID first:
 *
 *   kind 0x01 OUTPUT       host -> bridge  interrupt OUT data report [N][N bytes], N = 1..63
 *   kind 0x02 INPUT        bridge -> host  interrupt IN data report  [N][N bytes], N = 1..63
 *   kind 0x03 SET_FEATURE  host -> bridge  [report ID][payload]; no answer
 *   kind 0x04 GET_FEATURE  host -> bridge  [report ID]; the bridge answers with one FEATURE
 *   kind 0x05 FEATURE      bridge -> host  [report ID][payload]; an empty payload means the bridge
 *                                          stalled the request (unsupported report)
 *
 * Feature report IDs and payloads are the CP2110's (0x41 UART enable, 0x42 status, 0x43 purge,
 * 0x46 version, 0x50 UART configuration, 0x51/0x52 line break). INPUT messages may arrive while
 * the host waits for a FEATURE answer; the host keeps them as received data.
 *
 * A connection that closes without sending anything is a probe (enumeration and the hot-plug
 * watcher use them to tell a live bridge from a stale socket file). A bridge serves one host at a
 * time: it closes a second connection that sends a message while another host is served.
 * A closed connection (end of file) means the bridge is gone, as an unplugged USB device.
 */
enum
{
    HIDUART_WIRE_OUTPUT = 0x01,
    HIDUART_WIRE_INPUT = 0x02,
    HIDUART_WIRE_SET_FEATURE = 0x03,
    HIDUART_WIRE_GET_FEATURE = 0x04,
    HIDUART_WIRE_FEATURE = 0x05
};

/* Largest message: the kind byte and a 64-byte report. */
#define HIDUART_WIRE_MAX_MESSAGE 65

/* Virtual bridges present themselves with the CP2110's ids. */
#define HIDUART_VIRTUAL_VID 0x10C4
#define HIDUART_VIRTUAL_PID 0xEA80

/* Writes the folder's path (no trailing slash) into buf; returns 0, or -1 when it does not fit. */
int hiduart_virtual_dir(char* buf, size_t size);

/* Opens the folder read-only when it passes the trust checks above; returns the descriptor, or
 * -1 with errno set (ENOENT: no such folder, EPERM: refused). When refused for any reason but a
 * missing folder, `why` (if given) receives one line saying why. */
int hiduart_virtual_open_dir(const char* path, char* why, size_t whySize);
/* Creates the folder and missing parents (mode 0700), then checks it as above; 0 or -1. */
int hiduart_virtual_prepare_dir(const char* path, char* why, size_t whySize);
/* 1 when the process that listens at the other end of a connected Unix socket runs as our
 * effective uid or as root, else 0. */
int hiduart_virtual_peer_trusted(int fd);

#ifdef __cplusplus
}
#endif

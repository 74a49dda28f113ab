/*
 * Where virtual bridges live. A virtual bridge is a Unix socket named "*.sock" in one folder;
 * the bridge library lists each after the real hidraw bridges, the hot-plug watcher watches the
 * folder, and the virtual meter creates its socket there. Its device-path string is the socket's
 * absolute path.
 *
 * The folder: $HIDUART_VIRTUAL_DIR if set (tests use it to stay apart), else
 * $XDG_RUNTIME_DIR/hiduart-virtual, else /tmp/hiduart-virtual-<uid>.
 */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the folder's path (no trailing slash) into buf; returns 0, or -1 when it does not fit. */
static inline int hiduart_virtual_dir(char* buf, size_t size)
{
    const char* env = getenv("HIDUART_VIRTUAL_DIR");
    int n;
    if (env && *env)
        n = snprintf(buf, size, "%s", env);
    else if ((env = getenv("XDG_RUNTIME_DIR")) && *env)
        n = snprintf(buf, size, "%s/hiduart-virtual", env);
    else
        n = snprintf(buf, size, "/tmp/hiduart-virtual-%u", (unsigned)getuid());
    return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

#ifdef __cplusplus
}
#endif

// SPDX-License-Identifier: MIT
#include "text.h"

#include <string.h>

void hu_copy_string(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return;
    size_t n = src ? strlen(src) : 0;
    if (n >= size) {
        n = size - 1;
        /* Back up over continuation bytes so no character is cut in half. */
        while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80)
            --n;
    }
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}

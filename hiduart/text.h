// SPDX-License-Identifier: MIT
/* Strings handed to callers: always terminated, never longer than the caller's buffer. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies src (NULL counts as empty) into dst of `size` bytes, always NUL-terminated, cut at a
 * UTF-8 character boundary so a truncated name stays valid text. */
void hu_copy_string(char* dst, size_t size, const char* src);

#ifdef __cplusplus
}
#endif

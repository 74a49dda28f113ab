// SPDX-License-Identifier: MIT
/* Received UART bytes not yet handed to a reader: the surplus of a data report that brought
 * more bytes than asked for, and data that arrived while a feature answer was awaited. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bounded like the bridge's own receive buffer many times over; beyond it bytes are dropped,
 * as an overrun would drop them. */
#define HU_FIFO_CAPACITY 16384

typedef struct hu_fifo
{
    uint8_t bytes[HU_FIFO_CAPACITY];
    size_t head;
    size_t count;
} hu_fifo;

void hu_fifo_clear(hu_fifo* f);
/* Appends up to n bytes; returns how many fitted. */
size_t hu_fifo_push(hu_fifo* f, const uint8_t* data, size_t n);
/* Takes up to n bytes; returns how many were taken. */
size_t hu_fifo_pop(hu_fifo* f, uint8_t* out, size_t n);

#ifdef __cplusplus
}
#endif

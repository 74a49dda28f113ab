// SPDX-License-Identifier: MIT
#include "fifo.h"

void hu_fifo_clear(hu_fifo* f)
{
    f->head = 0;
    f->count = 0;
}

size_t hu_fifo_push(hu_fifo* f, const uint8_t* data, size_t n)
{
    size_t done = 0;
    while (done < n && f->count < HU_FIFO_CAPACITY) {
        // The write slot wraps around the array: head 16380 with count 10 writes index 6. Bytes
        // beyond capacity are not stored; a return below n tells how many were lost.
        f->bytes[(f->head + f->count) % HU_FIFO_CAPACITY] = data[done++];
        ++f->count;
    }
    return done;
}

size_t hu_fifo_pop(hu_fifo* f, uint8_t* out, size_t n)
{
    size_t done = 0;
    while (done < n && f->count > 0) {
        out[done++] = f->bytes[f->head];
        f->head = (f->head + 1) % HU_FIFO_CAPACITY;
        --f->count;
    }
    return done;
}

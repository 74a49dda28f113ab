// SPDX-License-Identifier: MIT
#include "report.h"

#include <string.h>

// Rounds up: 64 bytes need (64 + 62) / 63 = 2 reports, and 0 bytes need none.
size_t hu_data_report_count(size_t n)
{
    return (n + HU_DATA_MAX - 1) / HU_DATA_MAX;
}

size_t hu_data_report_build(uint8_t* out, const uint8_t* data, size_t n)
{
    if (n == 0)
        return 0;
    // Only one report's worth is built per call; a caller sends the rest by advancing its data
    // pointer by the returned length minus one.
    if (n > HU_DATA_MAX)
        n = HU_DATA_MAX;
    out[0] = (uint8_t)n;
    memcpy(out + 1, data, n);
    return n + 1;
}

int hu_data_report_parse(const uint8_t* report, size_t len, const uint8_t** data)
{
    if (!report || len < 2)
        return -1;
    uint8_t n = report[0];
    /* The count must fit the report as received: a short report never yields stale bytes. */
    if (n < 1 || n > HU_DATA_MAX || (size_t)n + 1 > len)
        return -1;
    *data = report + 1;
    return n;
}

static int config_valid(const hu_uart_config* c)
{
    // Checks only the code fields, not baud, which callers range-check themselves.
    return c->dataBits <= 3 && c->parity <= 4 && c->stopBits <= 1 && c->flowControl <= 1;
}

int hu_config_report_build(uint8_t out[9], const hu_uart_config* c)
{
    if (!config_valid(c))
        return -1;
    out[0] = HU_FEATURE_UART_CONFIG;
    // Baud goes big-endian: 9600 (0x2580) becomes 00 00 25 80.
    out[1] = (uint8_t)(c->baud >> 24);
    out[2] = (uint8_t)(c->baud >> 16);
    out[3] = (uint8_t)(c->baud >> 8);
    out[4] = (uint8_t)c->baud;
    /* The report orders parity and flow control before data and stop bits. */
    out[5] = c->parity;
    out[6] = c->flowControl;
    out[7] = c->dataBits;
    out[8] = c->stopBits;
    return 0;
}

int hu_config_report_parse(const uint8_t* r, size_t len, hu_uart_config* c)
{
    if (!r || len < 9 || r[0] != HU_FEATURE_UART_CONFIG)
        return -1;
    c->baud = ((uint32_t)r[1] << 24) | ((uint32_t)r[2] << 16) | ((uint32_t)r[3] << 8) | r[4];
    c->parity = r[5];
    c->flowControl = r[6];
    c->dataBits = r[7];
    c->stopBits = r[8];
    // The fields are filled before the check, so *c is overwritten even when -1 is returned.
    return config_valid(c) ? 0 : -1;
}

int hu_status_report_parse(const uint8_t* r, size_t len, hu_uart_status* s)
{
    if (!r || len < 7 || r[0] != HU_FEATURE_UART_STATUS)
        return -1;
    // Both FIFO counts are big-endian: bytes 0x01 0x00 give 256.
    s->txFifo = (uint16_t)((r[1] << 8) | r[2]);
    s->rxFifo = (uint16_t)((r[3] << 8) | r[4]);
    s->errors = r[5];
    s->lineBreak = r[6];
    return 0;
}

// SPDX-License-Identifier: MIT
/*
 * The CP2110's HID reports as bytes, shared by the hidraw and the virtual backend.
 * Data reports carry UART bytes: the report ID is the byte count N (1..63), [N][N bytes].
 * Report IDs from 0x40 up are feature reports.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    HU_REPORT_SIZE = 64,     /* report ID included */
    HU_DATA_MAX = 63,        /* UART bytes per data report */
    HU_FEATURE_RESET = 0x40, /* never sent: the device re-enumerates */
    HU_FEATURE_UART_ENABLE = 0x41,
    HU_FEATURE_UART_STATUS = 0x42,
    HU_FEATURE_PURGE = 0x43,
    HU_FEATURE_VERSION = 0x46,
    HU_FEATURE_UART_CONFIG = 0x50,
    HU_FEATURE_START_BREAK = 0x51,
    HU_FEATURE_STOP_BREAK = 0x52,
    HU_PURGE_TRANSMIT = 0x01,
    HU_PURGE_RECEIVE = 0x02
};

typedef struct hu_uart_config
{
    uint32_t baud;
    uint8_t dataBits;    /* 0..3 for 5..8 bits */
    uint8_t parity;      /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
    uint8_t stopBits;    /* 0 one, 1 long */
    uint8_t flowControl; /* 0 none, 1 RTS/CTS */
} hu_uart_config;

typedef struct hu_uart_status
{
    uint16_t txFifo;
    uint16_t rxFifo;
    uint8_t errors;
    uint8_t lineBreak;
} hu_uart_status;

/* Number of data reports needed for n bytes. */
size_t hu_data_report_count(size_t n);

/* Builds the data report for the first min(n, 63) bytes of data into out (64 bytes);
 * returns the report length (count + 1), or 0 when n is 0. */
size_t hu_data_report_build(uint8_t* out, const uint8_t* data, size_t n);

/* Checks a received data report of len bytes and points *data at its bytes;
 * returns the byte count, or -1 when the report is not a well-formed data report. */
int hu_data_report_parse(const uint8_t* report, size_t len, const uint8_t** data);

/* The 9-byte configuration report; returns 0, or -1 when a code is out of range. */
int hu_config_report_build(uint8_t out[9], const hu_uart_config* config);
int hu_config_report_parse(const uint8_t* report, size_t len, hu_uart_config* config);

/* Status report 0x42: TX and RX FIFO counts (big-endian), error byte, break byte. */
int hu_status_report_parse(const uint8_t* report, size_t len, hu_uart_status* status);

#ifdef __cplusplus
}
#endif

// SPDX-License-Identifier: MIT
/* UART data, configuration and the other calls that talk to the bridge. */
#include "hiduart.h"

#include "device.h"
#include "report.h"

#include <limits.h>
#include <string.h>

/* Draining stale input stops after this many reports, so a chatty bridge cannot hold us. */
#define MAX_DRAIN_REPORTS 1024

/* Hands one received data report to the reader; bytes beyond the request wait in the FIFO. */
static uint32_t take_report(hu_device* d, const uint8_t* report, int len, uint8_t* out,
                            uint32_t room)
{
    const uint8_t* data;
    int n = hu_data_report_parse(report, (size_t)len, &data);
    if (n <= 0)
        return 0;
    uint32_t now = (uint32_t)n < room ? (uint32_t)n : room;
    memcpy(out, data, now);
    hu_fifo_push(&d->rx, data + now, (size_t)n - now);
    return now;
}

/* Time left as a transport wait: never negative, and a time-out of weeks stays a long wait
 * instead of wrapping into a negative int, which hidapi takes as "wait forever". */
static int hu_wait_ms(int64_t left)
{
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : (int)left;
}

HID_UART_STATUS HidUart_Read(HID_UART_DEVICE device, uint8_t* buffer, uint32_t numBytesToRead,
                             uint32_t* numBytesRead)
{
    if (!buffer || !numBytesRead)
        return HID_UART_INVALID_PARAMETER;
    *numBytesRead = 0;
    if (numBytesToRead == 0)
        return HID_UART_INVALID_REQUEST_LENGTH;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint32_t got = (uint32_t)hu_fifo_pop(&d->rx, buffer, numBytesToRead);
    int64_t deadline = hu_now_ms() + d->readTimeoutMs;
    while (got < numBytesToRead && !d->gone) {
        int64_t left = deadline - hu_now_ms();
        uint8_t report[HU_REPORT_SIZE];
        int n =
            d->transport->ops->readReport(d->transport, report, sizeof report, hu_wait_ms(left));
        if (n == HU_IO_GONE)
            d->gone = 1;
        if (n <= 0)
            break; /* time is up, or with a time-out of 0 nothing more has arrived */
        got += take_report(d, report, n, buffer + got, numBytesToRead - got);
        /* What has arrived is taken up to the deadline, and no further: a peer flooding us
         * with reports must not hold the device (and the caller) beyond it. */
        if (hu_now_ms() > deadline)
            break;
    }
    *numBytesRead = got;
    if (got == numBytesToRead)
        return hu_end(d, HID_UART_SUCCESS);
    return hu_end(d, d->gone ? HID_UART_DEVICE_IO_FAILED : HID_UART_READ_TIMED_OUT);
}

HID_UART_STATUS HidUart_Write(HID_UART_DEVICE device, uint8_t* buffer, uint32_t numBytesToWrite,
                              uint32_t* numBytesWritten)
{
    if (!buffer || !numBytesWritten)
        return HID_UART_INVALID_PARAMETER;
    *numBytesWritten = 0;
    if (numBytesToWrite == 0)
        return HID_UART_INVALID_REQUEST_LENGTH;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    if (d->gone)
        return hu_end(d, HID_UART_DEVICE_IO_FAILED);
    /* Each report may wait only for what is left of the time-out, and the write ends at the
     * first report that cannot go by then. A time-out of 0 thus sends what goes without
     * waiting and reports that count, as a non-blocking write does. */
    int64_t deadline = hu_now_ms() + d->writeTimeoutMs;
    uint32_t done = 0;
    while (done < numBytesToWrite) {
        int64_t left = deadline - hu_now_ms();
        uint8_t report[HU_REPORT_SIZE];
        size_t len = hu_data_report_build(report, buffer + done, numBytesToWrite - done);
        int rc = d->transport->ops->writeReport(d->transport, report, len, hu_wait_ms(left));
        if (rc == HU_IO_GONE) {
            d->gone = 1;
            *numBytesWritten = done;
            return hu_end(d, HID_UART_DEVICE_IO_FAILED);
        }
        if (rc != 0)
            break;
        done += (uint32_t)(len - 1);
    }
    *numBytesWritten = done;
    return hu_end(d, done == numBytesToWrite ? HID_UART_SUCCESS : HID_UART_WRITE_TIMED_OUT);
}

/* Drops input already queued on the host: the FIFO and reports waiting in the channel. */
static void drain_input(hu_device* d)
{
    hu_fifo_clear(&d->rx);
    for (int i = 0; i < MAX_DRAIN_REPORTS && !d->gone; ++i) {
        uint8_t report[HU_REPORT_SIZE];
        int n = d->transport->ops->readReport(d->transport, report, sizeof report, 0);
        if (n == HU_IO_GONE)
            d->gone = 1;
        if (n <= 0)
            break;
    }
}

HID_UART_STATUS HidUart_FlushBuffers(HID_UART_DEVICE device, int flushTransmit, int flushReceive)
{
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t mask =
        (uint8_t)((flushTransmit ? HU_PURGE_TRANSMIT : 0) | (flushReceive ? HU_PURGE_RECEIVE : 0));
    if (mask == 0)
        return hu_end(d, HID_UART_SUCCESS);
    uint8_t report[] = {HU_FEATURE_PURGE, mask};
    HID_UART_STATUS status = hu_set_feature(d, report, sizeof report);
    if (status == HID_UART_SUCCESS && flushReceive)
        drain_input(d);
    return hu_end(d, status);
}

HID_UART_STATUS HidUart_SetUartEnable(HID_UART_DEVICE device, int enable)
{
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[] = {HU_FEATURE_UART_ENABLE, enable ? 1 : 0};
    return hu_end(d, hu_set_feature(d, report, sizeof report));
}

HID_UART_STATUS HidUart_GetUartEnable(HID_UART_DEVICE device, int* enable)
{
    if (!enable)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[HU_REPORT_SIZE];
    HID_UART_STATUS status = hu_get_feature(d, HU_FEATURE_UART_ENABLE, report, 2);
    if (status == HID_UART_SUCCESS)
        *enable = report[1] != 0;
    return hu_end(d, status);
}

HID_UART_STATUS HidUart_GetUartStatus(HID_UART_DEVICE device, uint16_t* transmitFifoSize,
                                      uint16_t* receiveFifoSize, uint8_t* errorStatus,
                                      uint8_t* lineBreakStatus)
{
    if (!transmitFifoSize || !receiveFifoSize || !errorStatus || !lineBreakStatus)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[HU_REPORT_SIZE];
    HID_UART_STATUS status = hu_get_feature(d, HU_FEATURE_UART_STATUS, report, 7);
    hu_uart_status s;
    if (status == HID_UART_SUCCESS && hu_status_report_parse(report, 7, &s) == 0) {
        *transmitFifoSize = s.txFifo;
        *receiveFifoSize = s.rxFifo;
        *errorStatus = s.errors;
        *lineBreakStatus = s.lineBreak;
    }
    return hu_end(d, status);
}

/* The CP2110 runs its UART from 300 baud to 1 Mbaud. */
static int baud_supported(uint32_t baud)
{
    return baud >= 300 && baud <= 1000000;
}

HID_UART_STATUS HidUart_SetUartConfig(HID_UART_DEVICE device, uint32_t baudRate, uint8_t dataBits,
                                      uint8_t parity, uint8_t stopBits, uint8_t flowControl)
{
    hu_uart_config config = {baudRate, dataBits, parity, stopBits, flowControl};
    uint8_t report[9];
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    if (!baud_supported(baudRate) || hu_config_report_build(report, &config) != 0)
        return hu_end(d, HID_UART_INVALID_PARAMETER);
    return hu_end(d, hu_set_feature(d, report, sizeof report));
}

HID_UART_STATUS HidUart_GetUartConfig(HID_UART_DEVICE device, uint32_t* baudRate, uint8_t* dataBits,
                                      uint8_t* parity, uint8_t* stopBits, uint8_t* flowControl)
{
    if (!baudRate || !dataBits || !parity || !stopBits || !flowControl)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[HU_REPORT_SIZE];
    HID_UART_STATUS status = hu_get_feature(d, HU_FEATURE_UART_CONFIG, report, 9);
    hu_uart_config c;
    if (status == HID_UART_SUCCESS && hu_config_report_parse(report, 9, &c) != 0)
        status = HID_UART_DEVICE_IO_FAILED;
    if (status == HID_UART_SUCCESS) {
        *baudRate = c.baud;
        *dataBits = c.dataBits;
        *parity = c.parity;
        *stopBits = c.stopBits;
        *flowControl = c.flowControl;
    }
    return hu_end(d, status);
}

HID_UART_STATUS HidUart_StartBreak(HID_UART_DEVICE device, uint8_t durationMs)
{
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[] = {HU_FEATURE_START_BREAK, durationMs};
    return hu_end(d, hu_set_feature(d, report, sizeof report));
}

HID_UART_STATUS HidUart_StopBreak(HID_UART_DEVICE device)
{
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[] = {HU_FEATURE_STOP_BREAK, 0}; /* hidraw wants one dummy byte */
    return hu_end(d, hu_set_feature(d, report, sizeof report));
}

HID_UART_STATUS HidUart_GetPartNumber_T(HID_UART_DEVICE device, uint8_t* partNumber,
                                        uint8_t* version)
{
    if (!partNumber || !version)
        return HID_UART_INVALID_PARAMETER;
    hu_device* d = hu_begin(device);
    if (!d)
        return HID_UART_INVALID_HANDLE;
    uint8_t report[HU_REPORT_SIZE];
    HID_UART_STATUS status = hu_get_feature(d, HU_FEATURE_VERSION, report, 3);
    if (status == HID_UART_SUCCESS) {
        *partNumber = report[1];
        *version = report[2];
    }
    return hu_end(d, status);
}

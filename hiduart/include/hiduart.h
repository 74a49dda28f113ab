// SPDX-License-Identifier: MIT
/*
 * HidUart: our C interface to the CP2110 HID-to-UART bridge, implemented on hidapi (hidraw)
 * and on virtual bridges (see hiduart_virtual.h). The program loads the shared library at run
 * time and resolves these names itself; nothing links against it directly.
 *
 * Every call returns a status: HID_UART_SUCCESS (0) or one of the failure codes below.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define HIDUART_API __declspec(dllexport)
#else
#define HIDUART_API __attribute__((visibility("default")))
#endif

typedef void* HID_UART_DEVICE;
typedef int HID_UART_STATUS;

enum
{
    HID_UART_SUCCESS = 0x00,
    HID_UART_DEVICE_NOT_FOUND = 0x01,
    HID_UART_INVALID_HANDLE = 0x02,
    HID_UART_INVALID_DEVICE_OBJECT = 0x03,
    HID_UART_INVALID_PARAMETER = 0x04,
    HID_UART_INVALID_REQUEST_LENGTH = 0x05,
    HID_UART_READ_ERROR = 0x10,
    HID_UART_WRITE_ERROR = 0x11,
    HID_UART_READ_TIMED_OUT = 0x12,
    HID_UART_WRITE_TIMED_OUT = 0x13,
    HID_UART_DEVICE_IO_FAILED = 0x14,
    HID_UART_DEVICE_ACCESS_ERROR = 0x15,
    HID_UART_DEVICE_NOT_SUPPORTED = 0x16,
    HID_UART_UNKNOWN_ERROR = 0xFF
};

/* String options of HidUart_GetString and HidUart_GetOpenedString. */
enum
{
    HID_UART_GET_VID_STR = 0x01,
    HID_UART_GET_PID_STR = 0x02,
    HID_UART_GET_PATH_STR = 0x03,
    HID_UART_GET_SERIAL_STR = 0x04,
    HID_UART_GET_MANUFACTURER_STR = 0x05,
    HID_UART_GET_PRODUCT_STR = 0x06
};

/* Longest string a caller must be ready for, terminating NUL included. */
#define HID_UART_DEVICE_STRLEN 260
#define HID_UART_PATH_STRLEN 512

/* UART configuration codes, as the bridge's configuration report carries them. */
enum
{
    HID_UART_FIVE_DATA_BITS = 0,
    HID_UART_SIX_DATA_BITS,
    HID_UART_SEVEN_DATA_BITS,
    HID_UART_EIGHT_DATA_BITS
};
enum
{
    HID_UART_NO_PARITY = 0,
    HID_UART_ODD_PARITY,
    HID_UART_EVEN_PARITY,
    HID_UART_MARK_PARITY,
    HID_UART_SPACE_PARITY
};
enum
{
    HID_UART_SHORT_STOP_BIT = 0,
    HID_UART_LONG_STOP_BIT
};
enum
{
    HID_UART_NO_FLOW_CONTROL = 0,
    HID_UART_RTS_CTS_FLOW_CONTROL
};

/* Enumeration: devices numbered 0 .. count-1; hidraw bridges first, then virtual bridges.
 * GetNumDevices takes a fresh list; the other calls with a device number use that list (a vid
 * or pid of 0 matches any). Handles are checked: a closed or unknown one gives
 * HID_UART_INVALID_HANDLE, a bridge that vanished gives HID_UART_DEVICE_IO_FAILED until closed. */
HIDUART_API HID_UART_STATUS HidUart_GetNumDevices(uint32_t* numDevices, uint16_t vid, uint16_t pid);
HIDUART_API HID_UART_STATUS HidUart_GetString(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                              char* deviceString, uint32_t options);
HIDUART_API HID_UART_STATUS HidUart_GetOpenedString(HID_UART_DEVICE device, char* deviceString,
                                                    uint32_t options);
/* String indices as the bridge numbers its descriptors: 1 manufacturer, 2 product, 3 serial. */
HIDUART_API HID_UART_STATUS HidUart_GetIndexedString(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                                     uint32_t stringIndex, char* deviceString);
HIDUART_API HID_UART_STATUS HidUart_GetAttributes(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                                  uint16_t* deviceVid, uint16_t* devicePid,
                                                  uint16_t* deviceReleaseNumber);
HIDUART_API HID_UART_STATUS HidUart_GetOpenedAttributes(HID_UART_DEVICE device, uint16_t* deviceVid,
                                                        uint16_t* devicePid,
                                                        uint16_t* deviceReleaseNumber);

/* Open fails with HID_UART_DEVICE_NOT_FOUND when the bridge has gone since enumeration,
 * HID_UART_DEVICE_ACCESS_ERROR when it may not be had (no permission on the device node; a
 * virtual bridge that serves another program, or whose process runs as another user), and
 * HID_UART_DEVICE_IO_FAILED when it does not answer. It gives up within three seconds. */
HIDUART_API HID_UART_STATUS HidUart_Open(HID_UART_DEVICE* device, uint32_t deviceNum, uint16_t vid,
                                         uint16_t pid);
HIDUART_API HID_UART_STATUS HidUart_Close(HID_UART_DEVICE device);
HIDUART_API HID_UART_STATUS HidUart_IsOpened(HID_UART_DEVICE device, int* opened);

HIDUART_API HID_UART_STATUS HidUart_SetUartEnable(HID_UART_DEVICE device, int enable);
HIDUART_API HID_UART_STATUS HidUart_GetUartEnable(HID_UART_DEVICE device, int* enable);

/* Read: success only when all requested bytes arrived, HID_UART_READ_TIMED_OUT with a valid
 * partial count otherwise. A read time-out of 0 returns at once with what has arrived.
 * Write: success when all bytes went, HID_UART_WRITE_TIMED_OUT with the count that went
 * otherwise. A write time-out of 0 sends what the bridge takes without waiting. Neither call
 * runs more than a few milliseconds past its time-out. */
HIDUART_API HID_UART_STATUS HidUart_Read(HID_UART_DEVICE device, uint8_t* buffer,
                                         uint32_t numBytesToRead, uint32_t* numBytesRead);
HIDUART_API HID_UART_STATUS HidUart_Write(HID_UART_DEVICE device, uint8_t* buffer,
                                          uint32_t numBytesToWrite, uint32_t* numBytesWritten);
HIDUART_API HID_UART_STATUS HidUart_FlushBuffers(HID_UART_DEVICE device, int flushTransmit,
                                                 int flushReceive);

HIDUART_API HID_UART_STATUS HidUart_SetTimeouts(HID_UART_DEVICE device, uint32_t readTimeoutMs,
                                                uint32_t writeTimeoutMs);
HIDUART_API HID_UART_STATUS HidUart_GetTimeouts(HID_UART_DEVICE device, uint32_t* readTimeoutMs,
                                                uint32_t* writeTimeoutMs);
HIDUART_API HID_UART_STATUS HidUart_GetUartStatus(HID_UART_DEVICE device,
                                                  uint16_t* transmitFifoSize,
                                                  uint16_t* receiveFifoSize, uint8_t* errorStatus,
                                                  uint8_t* lineBreakStatus);

/* Argument order differs from the configuration report's byte order. */
HIDUART_API HID_UART_STATUS HidUart_SetUartConfig(HID_UART_DEVICE device, uint32_t baudRate,
                                                  uint8_t dataBits, uint8_t parity,
                                                  uint8_t stopBits, uint8_t flowControl);
HIDUART_API HID_UART_STATUS HidUart_GetUartConfig(HID_UART_DEVICE device, uint32_t* baudRate,
                                                  uint8_t* dataBits, uint8_t* parity,
                                                  uint8_t* stopBits, uint8_t* flowControl);

/* Reset, ReadLatch and WriteLatch return HID_UART_DEVICE_NOT_SUPPORTED on every bridge: a reset
 * re-enumerates the bridge and kills the handle, and the meter uses no GPIO; nothing is sent. */
HIDUART_API HID_UART_STATUS HidUart_StartBreak(HID_UART_DEVICE device, uint8_t durationMs);
HIDUART_API HID_UART_STATUS HidUart_StopBreak(HID_UART_DEVICE device);
HIDUART_API HID_UART_STATUS HidUart_Reset(HID_UART_DEVICE device);
HIDUART_API HID_UART_STATUS HidUart_ReadLatch(HID_UART_DEVICE device, uint16_t* latchValue);
HIDUART_API HID_UART_STATUS HidUart_WriteLatch(HID_UART_DEVICE device, uint16_t latchValue,
                                               uint16_t latchMask);
HIDUART_API HID_UART_STATUS HidUart_GetPartNumber_T(HID_UART_DEVICE device, uint8_t* partNumber,
                                                    uint8_t* version);
HIDUART_API HID_UART_STATUS HidUart_GetLibraryVersion(uint8_t* major, uint8_t* minor, int* release);
HIDUART_API HID_UART_STATUS HidUart_GetHidLibraryVersion(uint8_t* major, uint8_t* minor,
                                                         int* release);
/* Writes the 16-byte HID interface class GUID. */
HIDUART_API HID_UART_STATUS HidUart_GetHidGuid(void* guid);

#ifdef __cplusplus
}
#endif

// SPDX-License-Identifier: MIT
/* Test double of the HidUart bridge library: see hiduartdouble.h. Not thread-safe apart from
 * the open hold: the binding calls it from one thread at a time. Handles are addresses inside a
 * static table, logged as "hN". */
#include "hiduartdouble.h"

#include "hiduart.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define MAX_DEVICES 8
#define MAX_FAILURES 16
// Room for the whole call log including its final NUL; once it is full, logCall adds nothing more,
// so later calls go unrecorded.
#define LOG_SIZE 65536
// Capacity of the read queue; Double_SetReadData keeps only what fits.
#define READ_SIZE 8192

// One simulated bridge: its address in bridges is the handle HidUart_Open hands out, and its index
// is the deviceNum that HidUart_GetString and HidUart_Open take.
typedef struct
{
    char serial[HID_UART_DEVICE_STRLEN];
    char path[HID_UART_PATH_STRLEN];
    // Set by HidUart_Open and cleared by HidUart_Close and Double_Reset; checkHandle accepts a
    // handle only while it is set.
    int open;
} Bridge;

static Bridge bridges[MAX_DEVICES];
// Bridges in use, filled from index 0 up by Double_AddDevice; HidUart_GetNumDevices reports it as
// is.
static int bridgeCount;
// A slot with an empty name is free, and a name keeps its slot until Double_Reset even after its
// status is set back to 0.
static struct
{
    char name[64];
    int status;
} failures[MAX_FAILURES];
// Bytes queued for HidUart_Read, always packed at the front, with readSize of them valid.
static uint8_t readData[READ_SIZE];
static uint32_t readSize;
// Added to each non-empty read count; see HidUart_Read.
static uint32_t overreport;
static int unterminated;
static int nullHandle;
static volatile int holdOpen; /* set from the test thread, read by an opening worker */
static char callLog[LOG_SIZE];
static size_t logLength;

// Appends one formatted line and a newline to callLog and keeps it NUL-terminated; a line that
// does not fit is cut.
static void logCall(const char* format, ...)
{
    // Only the byte for the terminating NUL is left, so not even a newline can be added.
    if (logLength + 1 >= LOG_SIZE)
        return;
    va_list args;
    va_start(args, format);
    // One byte of the space left is held back for the newline, so vsnprintf gets LOG_SIZE -
    // logLength - 1 bytes, its NUL included.
    int n = vsnprintf(callLog + logLength, LOG_SIZE - logLength - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the full length even when it cut the text, so a cut line advances only by
    // what was written. With logLength 65530 the space is 5: vsnprintf writes 4 characters and a
    // NUL and may return 10; logLength grows by 4, the newline lands at 65534 and the NUL at
    // 65535, and the guard above then stops all logging.
    logLength += (size_t)n < LOG_SIZE - logLength - 1 ? (size_t)n : LOG_SIZE - logLength - 2;
    callLog[logLength++] = '\n';
    callLog[logLength] = '\0';
}

// Status told for a call name, or 0 when none was told; a name set back to 0 also yields 0.
static int failureOf(const char* name)
{
    for (int i = 0; i < MAX_FAILURES; ++i) {
        if (strcmp(failures[i].name, name) == 0)
            return failures[i].status;
    }
    return 0;
}

// Handles are compared by address against the table, so NULL or any other pointer maps to -1 and
// is never dereferenced.
static int handleIndex(HID_UART_DEVICE device)
{
    for (int i = 0; i < MAX_DEVICES; ++i) {
        if (device == &bridges[i])
            return i;
    }
    return -1;
}

/* Index of an open bridge's handle; -1 for an unknown or closed handle (logged as "h-1"). */
static int checkHandle(HID_UART_DEVICE device)
{
    int index = handleIndex(device);
    return index >= 0 && bridges[index].open ? index : -1;
}

// Returns the told status from the enclosing function. Each use sits after the logCall, so failing
// calls still appear in the log. It also comes before the call touches bridges, the read queue or
// its outputs, apart from the counts HidUart_Read and HidUart_Write zero first.
#define FAIL_IF_TOLD(name)                                                                         \
    do {                                                                                           \
        int told = failureOf(name);                                                                \
        if (told)                                                                                  \
            return told;                                                                           \
    } while (0)

// The read queue is emptied by size alone; its old bytes are never handed out again, because reads
// copy at most readSize bytes.
void Double_Reset(void)
{
    memset(bridges, 0, sizeof bridges);
    bridgeCount = 0;
    memset(failures, 0, sizeof failures);
    readSize = 0;
    overreport = 0;
    unterminated = 0;
    nullHandle = 0;
    // Atomic store, because an opening worker may still be polling holdOpen in HidUart_Open.
    __atomic_store_n(&holdOpen, 0, __ATOMIC_RELEASE);
    logLength = 0;
    callLog[0] = '\0';
}

// Null strings become empty and longer ones are cut to the field sizes. The returned index is the
// deviceNum for HidUart_GetString and HidUart_Open, and -1 means all 8 slots are taken.
int Double_AddDevice(const char* serial, const char* path)
{
    if (bridgeCount >= MAX_DEVICES)
        return -1;
    Bridge* b = &bridges[bridgeCount];
    snprintf(b->serial, sizeof b->serial, "%s", serial ? serial : "");
    snprintf(b->path, sizeof b->path, "%s", path ? path : "");
    return bridgeCount++;
}

// Updates the slot that already holds name, or else claims the first free slot; when all 16 slots
// hold other names, the request has no effect.
void Double_FailCall(const char* name, int status)
{
    int free = -1;
    for (int i = 0; i < MAX_FAILURES; ++i) {
        if (strcmp(failures[i].name, name) == 0) {
            failures[i].status = status;
            return;
        }
        if (free < 0 && failures[i].name[0] == '\0')
            free = i;
    }
    if (free >= 0) {
        snprintf(failures[free].name, sizeof failures[free].name, "%s", name);
        failures[free].status = status;
    }
}

// Appends behind bytes already queued and drops whatever exceeds the free space: with 8000 bytes
// queued, a 500-byte call keeps only its first 192.
void Double_SetReadData(const uint8_t* data, uint32_t size)
{
    if (size > READ_SIZE - readSize)
        size = READ_SIZE - readSize;
    memcpy(readData + readSize, data, size);
    readSize += size;
}

void Double_SetReadOverreport(uint32_t extra)
{
    overreport = extra;
}
void Double_SetUnterminatedStrings(int on)
{
    unterminated = on;
}
void Double_SetOpenNullHandle(int on)
{
    nullHandle = on;
}
const char* Double_CallLog(void)
{
    return callLog;
}

/* ---- the 28 bridge library functions ---- */

HID_UART_STATUS HidUart_GetNumDevices(uint32_t* numDevices, uint16_t vid, uint16_t pid)
{
    // Every added bridge counts, whatever vid and pid are asked for.
    logCall("HidUart_GetNumDevices(0x%04x,0x%04x)", vid, pid);
    FAIL_IF_TOLD("HidUart_GetNumDevices");
    *numDevices = (uint32_t)bridgeCount;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetString(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                  char* deviceString, uint32_t options)
{
    logCall("HidUart_GetString(%u,0x%04x,0x%04x,%u)", deviceNum, vid, pid, options);
    FAIL_IF_TOLD("HidUart_GetString");
    if (deviceNum >= (uint32_t)bridgeCount)
        return HID_UART_DEVICE_NOT_FOUND;
    // Path buffer length for HID_UART_GET_PATH_STR, device-string length otherwise; the
    // unterminated mode fills exactly this many bytes.
    size_t size = options == HID_UART_GET_PATH_STR ? HID_UART_PATH_STRLEN : HID_UART_DEVICE_STRLEN;
    // Checked before the option, so in this mode even an unknown option gets a filled buffer and
    // success.
    if (unterminated) {
        memset(deviceString, 'U', size);
        return HID_UART_SUCCESS;
    }
    const Bridge* b = &bridges[deviceNum];
    // snprintf always terminates and cuts the stored string to the buffer size.
    if (options == HID_UART_GET_SERIAL_STR)
        snprintf(deviceString, size, "%s", b->serial);
    else if (options == HID_UART_GET_PATH_STR)
        snprintf(deviceString, size, "%s", b->path);
    else
        return HID_UART_INVALID_PARAMETER;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetOpenedString(HID_UART_DEVICE device, char* deviceString,
                                        uint32_t options)
{
    // This and the other entry points that return HID_UART_INVALID_PARAMETER log only their bare
    // name, ignore Double_FailCall and write no output.
    logCall("HidUart_GetOpenedString");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetIndexedString(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                         uint32_t stringIndex, char* deviceString)
{
    logCall("HidUart_GetIndexedString");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetAttributes(uint32_t deviceNum, uint16_t vid, uint16_t pid,
                                      uint16_t* deviceVid, uint16_t* devicePid,
                                      uint16_t* deviceReleaseNumber)
{
    logCall("HidUart_GetAttributes");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetOpenedAttributes(HID_UART_DEVICE device, uint16_t* deviceVid,
                                            uint16_t* devicePid, uint16_t* deviceReleaseNumber)
{
    logCall("HidUart_GetOpenedAttributes");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_Open(HID_UART_DEVICE* device, uint32_t deviceNum, uint16_t vid,
                             uint16_t pid)
{
    // The hold comes before the failure check, so a held open that is told to fail still waits
    // first. The wait polls every 1 ms for up to 10000 polls, about 10 s, and then goes on even
    // while still held.
    logCall("HidUart_Open(%u,0x%04x,0x%04x)", deviceNum, vid, pid);
    /* A bridge that does not answer: the open waits until released, at most 10 s. */
    for (int waited = 0; __atomic_load_n(&holdOpen, __ATOMIC_ACQUIRE) && waited < 10000; ++waited) {
        const struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    FAIL_IF_TOLD("HidUart_Open");
    if (deviceNum >= (uint32_t)bridgeCount)
        return HID_UART_DEVICE_NOT_FOUND;
    // The bridge is marked open even when a null handle is handed out, so it stays open under its
    // table address; opening the same index twice yields the same handle.
    bridges[deviceNum].open = 1;
    *device = nullHandle ? NULL : &bridges[deviceNum];
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_Close(HID_UART_DEVICE device)
{
    // Looked up before the failure check, so the log shows h-1 for an unknown or already closed
    // handle.
    int index = checkHandle(device);
    logCall("HidUart_Close(h%d)", index);
    // A told failure returns before the bridge is marked closed, so it stays open.
    FAIL_IF_TOLD("HidUart_Close");
    if (index < 0)
        return HID_UART_INVALID_HANDLE;
    bridges[index].open = 0;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_IsOpened(HID_UART_DEVICE device, int* opened)
{
    // Succeeds for any handle and reports 1 only for an open bridge's address.
    logCall("HidUart_IsOpened");
    *opened = checkHandle(device) >= 0;
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_SetUartEnable(HID_UART_DEVICE device, int enable)
{
    logCall("HidUart_SetUartEnable");
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetUartEnable(HID_UART_DEVICE device, int* enable)
{
    logCall("HidUart_GetUartEnable");
    return HID_UART_SUCCESS;
}

#ifndef DOUBLE_OMIT_READ
HID_UART_STATUS HidUart_Read(HID_UART_DEVICE device, uint8_t* buffer, uint32_t numBytesToRead,
                             uint32_t* numBytesRead)
{
    int index = checkHandle(device);
    logCall("HidUart_Read(h%d,%u)", index, numBytesToRead);
    *numBytesRead = 0;
    FAIL_IF_TOLD("HidUart_Read");
    if (index < 0)
        return HID_UART_INVALID_HANDLE;
    // Hands out the oldest queued bytes and shifts the rest to the front. With 10 bytes queued, a
    // read of 4 copies 4, keeps 6 and succeeds; a later read of 8 copies those 6 and times out.
    uint32_t n = readSize < numBytesToRead ? readSize : numBytesToRead;
    memcpy(buffer, readData, n);
    memmove(readData, readData + n, readSize - n);
    readSize -= n;
    *numBytesRead = n ? n + overreport : 0;
    // Short reads time out, and so does a read from an empty queue, whose count stays 0 even with
    // an overreport set; a read of 0 bytes succeeds. With an overreport of 2, the 4-byte read
    // above reports 6.
    return n == numBytesToRead ? HID_UART_SUCCESS : HID_UART_READ_TIMED_OUT;
}
#endif

HID_UART_STATUS HidUart_Write(HID_UART_DEVICE device, uint8_t* buffer, uint32_t numBytesToWrite,
                              uint32_t* numBytesWritten)
{
    int index = checkHandle(device);
    // Room for the hex of the first 256 bytes plus a NUL; longer writes log only those bytes but
    // still show the full count.
    char hex[2 * 256 + 1] = "";
    // Each snprintf writes two digits and a NUL that the next step overwrites, so hex stays
    // terminated.
    for (uint32_t i = 0; i < numBytesToWrite && i < 256; ++i)
        snprintf(hex + 2 * i, 3, "%02x", buffer[i]);
    logCall("HidUart_Write(h%d,%u,%s)", index, numBytesToWrite, hex);
    *numBytesWritten = 0;
    FAIL_IF_TOLD("HidUart_Write");
    if (index < 0)
        return HID_UART_INVALID_HANDLE;
    *numBytesWritten = numBytesToWrite;
    // The whole buffer is reported as written; the bytes go nowhere but the log.
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_FlushBuffers(HID_UART_DEVICE device, int flushTransmit, int flushReceive)
{
    // The handle is only logged; these setters succeed for unknown handles too, unless told to
    // fail.
    logCall("HidUart_FlushBuffers(h%d,%d,%d)", checkHandle(device), flushTransmit, flushReceive);
    FAIL_IF_TOLD("HidUart_FlushBuffers");
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_SetTimeouts(HID_UART_DEVICE device, uint32_t readTimeoutMs,
                                    uint32_t writeTimeoutMs)
{
    logCall("HidUart_SetTimeouts(h%d,%u,%u)", checkHandle(device), readTimeoutMs, writeTimeoutMs);
    FAIL_IF_TOLD("HidUart_SetTimeouts");
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetTimeouts(HID_UART_DEVICE device, uint32_t* readTimeoutMs,
                                    uint32_t* writeTimeoutMs)
{
    logCall("HidUart_GetTimeouts");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetUartStatus(HID_UART_DEVICE device, uint16_t* transmitFifoSize,
                                      uint16_t* receiveFifoSize, uint8_t* errorStatus,
                                      uint8_t* lineBreakStatus)
{
    logCall("HidUart_GetUartStatus");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_SetUartConfig(HID_UART_DEVICE device, uint32_t baudRate, uint8_t dataBits,
                                      uint8_t parity, uint8_t stopBits, uint8_t flowControl)
{
    logCall("HidUart_SetUartConfig(h%d,%u,%u,%u,%u,%u)", checkHandle(device), baudRate, dataBits,
            parity, stopBits, flowControl);
    FAIL_IF_TOLD("HidUart_SetUartConfig");
    return HID_UART_SUCCESS;
}

HID_UART_STATUS HidUart_GetUartConfig(HID_UART_DEVICE device, uint32_t* baudRate, uint8_t* dataBits,
                                      uint8_t* parity, uint8_t* stopBits, uint8_t* flowControl)
{
    logCall("HidUart_GetUartConfig");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_StartBreak(HID_UART_DEVICE device, uint8_t durationMs)
{
    logCall("HidUart_StartBreak");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_StopBreak(HID_UART_DEVICE device)
{
    logCall("HidUart_StopBreak");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_Reset(HID_UART_DEVICE device)
{
    logCall("HidUart_Reset");
    return HID_UART_INVALID_PARAMETER;
}

#ifndef DOUBLE_OMIT_READLATCH
HID_UART_STATUS HidUart_ReadLatch(HID_UART_DEVICE device, uint16_t* latchValue)
{
    logCall("HidUart_ReadLatch");
    return HID_UART_INVALID_PARAMETER;
}
#endif

HID_UART_STATUS HidUart_WriteLatch(HID_UART_DEVICE device, uint16_t latchValue, uint16_t latchMask)
{
    logCall("HidUart_WriteLatch");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetPartNumber_T(HID_UART_DEVICE device, uint8_t* partNumber,
                                        uint8_t* version)
{
    logCall("HidUart_GetPartNumber_T");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetLibraryVersion(uint8_t* major, uint8_t* minor, int* release)
{
    logCall("HidUart_GetLibraryVersion");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int* release)
{
    logCall("HidUart_GetHidLibraryVersion");
    return HID_UART_INVALID_PARAMETER;
}

HID_UART_STATUS HidUart_GetHidGuid(void* guid)
{
    logCall("HidUart_GetHidGuid");
    return HID_UART_INVALID_PARAMETER;
}

// Release store that pairs with the acquire load in HidUart_Open's wait loop.
void Double_HoldOpen(int on)
{
    __atomic_store_n(&holdOpen, on, __ATOMIC_RELEASE);
}

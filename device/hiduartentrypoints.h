// SPDX-License-Identifier: MIT
#pragma once

#include "hiduart.h"

class QString;

// The 28 HidUart functions of a bridge library loaded at run time, in the library's own order.
// Any of them may be null: a library can lack entry points, and the binding must then never
// call through the missing ones.
struct HidUartEntryPoints
{
    decltype(&::HidUart_GetNumDevices) GetNumDevices = nullptr;
    decltype(&::HidUart_GetString) GetString = nullptr;
    decltype(&::HidUart_GetOpenedString) GetOpenedString = nullptr;
    decltype(&::HidUart_GetIndexedString) GetIndexedString = nullptr;
    decltype(&::HidUart_GetAttributes) GetAttributes = nullptr;
    decltype(&::HidUart_GetOpenedAttributes) GetOpenedAttributes = nullptr;
    decltype(&::HidUart_Open) Open = nullptr;
    decltype(&::HidUart_Close) Close = nullptr;
    decltype(&::HidUart_IsOpened) IsOpened = nullptr;
    decltype(&::HidUart_SetUartEnable) SetUartEnable = nullptr;
    decltype(&::HidUart_GetUartEnable) GetUartEnable = nullptr;
    decltype(&::HidUart_Read) Read = nullptr;
    decltype(&::HidUart_Write) Write = nullptr;
    decltype(&::HidUart_FlushBuffers) FlushBuffers = nullptr;
    decltype(&::HidUart_SetTimeouts) SetTimeouts = nullptr;
    decltype(&::HidUart_GetTimeouts) GetTimeouts = nullptr;
    decltype(&::HidUart_GetUartStatus) GetUartStatus = nullptr;
    decltype(&::HidUart_SetUartConfig) SetUartConfig = nullptr;
    decltype(&::HidUart_GetUartConfig) GetUartConfig = nullptr;
    decltype(&::HidUart_StartBreak) StartBreak = nullptr;
    decltype(&::HidUart_StopBreak) StopBreak = nullptr;
    decltype(&::HidUart_Reset) Reset = nullptr;
    decltype(&::HidUart_ReadLatch) ReadLatch = nullptr;
    decltype(&::HidUart_WriteLatch) WriteLatch = nullptr;
    decltype(&::HidUart_GetPartNumber_T) GetPartNumber_T = nullptr;
    decltype(&::HidUart_GetLibraryVersion) GetLibraryVersion = nullptr;
    decltype(&::HidUart_GetHidLibraryVersion) GetHidLibraryVersion = nullptr;
    decltype(&::HidUart_GetHidGuid) GetHidGuid = nullptr;

    // Loads the library at `path` and resolves every name; false when the file cannot be loaded.
    // The library stays loaded for the rest of the process.
    bool resolve(const QString& path);

    // True when the nine functions the binding calls are all present.
    bool usable() const;
};

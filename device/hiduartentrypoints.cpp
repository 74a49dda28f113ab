// SPDX-License-Identifier: MIT
#include "hiduartentrypoints.h"

#include <QLibrary>

// Each field gets the symbol of the same name; the cast restores the declared signature.
#define LX_RESOLVE(lib, name)                                                                      \
    name = reinterpret_cast<decltype(name)>((lib).resolve("HidUart_" #name))

// Resets every field to null before loading, so a second call, or a library that lacks some names,
// never keeps pointers from an earlier library. It returns true as soon as the file loads, even if
// no name resolves, so callers must check usable() as well.
bool HidUartEntryPoints::resolve(const QString& path)
{
    *this = HidUartEntryPoints();
    QLibrary lib(path); // its destructor does not unload: the code stays mapped
    // If the file cannot be loaded, every field stays null.
    if (!lib.load())
        return false;
    // QLibrary::resolve returns null for a name the library does not export, so each missing entry
    // point leaves its field null.
    LX_RESOLVE(lib, GetNumDevices);
    LX_RESOLVE(lib, GetString);
    LX_RESOLVE(lib, GetOpenedString);
    LX_RESOLVE(lib, GetIndexedString);
    LX_RESOLVE(lib, GetAttributes);
    LX_RESOLVE(lib, GetOpenedAttributes);
    LX_RESOLVE(lib, Open);
    LX_RESOLVE(lib, Close);
    LX_RESOLVE(lib, IsOpened);
    LX_RESOLVE(lib, SetUartEnable);
    LX_RESOLVE(lib, GetUartEnable);
    LX_RESOLVE(lib, Read);
    LX_RESOLVE(lib, Write);
    LX_RESOLVE(lib, FlushBuffers);
    LX_RESOLVE(lib, SetTimeouts);
    LX_RESOLVE(lib, GetTimeouts);
    LX_RESOLVE(lib, GetUartStatus);
    LX_RESOLVE(lib, SetUartConfig);
    LX_RESOLVE(lib, GetUartConfig);
    LX_RESOLVE(lib, StartBreak);
    LX_RESOLVE(lib, StopBreak);
    LX_RESOLVE(lib, Reset);
    LX_RESOLVE(lib, ReadLatch);
    LX_RESOLVE(lib, WriteLatch);
    LX_RESOLVE(lib, GetPartNumber_T);
    LX_RESOLVE(lib, GetLibraryVersion);
    LX_RESOLVE(lib, GetHidLibraryVersion);
    LX_RESOLVE(lib, GetHidGuid);
    return true;
}

#undef LX_RESOLVE

bool HidUartEntryPoints::usable() const
{
    // Only these nine are required. The other nineteen fields may stay null, and callers must test
    // them before calling through them.
    return GetNumDevices && GetString && Open && SetUartConfig && SetTimeouts && FlushBuffers &&
           Read && Write && Close;
}

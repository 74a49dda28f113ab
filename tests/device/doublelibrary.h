// SPDX-License-Identifier: MIT
#pragma once

#include <QLibrary>
#include <QStringList>

#include "hiduartdouble.h"

// The control side of a HidUart test double, resolved from the same file the binding loads,
// so both share one copy of the double's state.
class DoubleLibrary
{
public:
    // If the file fails to load, the constructor returns early and every entry point stays null. A
    // symbol the file lacks also stays null, so calling a member pointer that did not resolve
    // would dereference null.
    explicit DoubleLibrary(const QString& path) : lib(path)
    {
        if (!lib.load())
            return;
        reset = resolve<decltype(&Double_Reset)>("Double_Reset");
        addDevice = resolve<decltype(&Double_AddDevice)>("Double_AddDevice");
        failCall = resolve<decltype(&Double_FailCall)>("Double_FailCall");
        setReadData = resolve<decltype(&Double_SetReadData)>("Double_SetReadData");
        setReadOverreport =
            resolve<decltype(&Double_SetReadOverreport)>("Double_SetReadOverreport");
        setUnterminatedStrings =
            resolve<decltype(&Double_SetUnterminatedStrings)>("Double_SetUnterminatedStrings");
        setOpenNullHandle =
            resolve<decltype(&Double_SetOpenNullHandle)>("Double_SetOpenNullHandle");
        holdOpen = resolve<decltype(&Double_HoldOpen)>("Double_HoldOpen");
        callLogText = resolve<decltype(&Double_CallLog)>("Double_CallLog");
    }

    // Only the call-log entry point is checked here. The other members can still be null when the
    // file loads but lacks some of them.
    bool isLoaded() const { return callLogText != nullptr; }
    QString path() const { return lib.fileName(); }

    QStringList callLog() const
    {
        // The log is one newline-separated text. SkipEmptyParts drops a trailing newline, and an
        // empty log yields an empty list rather than one blank entry.
        return QString::fromUtf8(callLogText()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The calls made since `mark` entries had been logged.
    QStringList callsSince(int mark) const { return callLog().mid(mark); }

    void queueRead(const QByteArray& bytes)
    {
        // QByteArray holds char, so the pointer is reinterpreted as bytes, and its size is
        // narrowed to the uint32_t the entry point takes.
        setReadData(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()));
    }

    decltype(&Double_Reset) reset = nullptr;
    decltype(&Double_AddDevice) addDevice = nullptr;
    decltype(&Double_FailCall) failCall = nullptr;
    decltype(&Double_SetReadData) setReadData = nullptr;
    decltype(&Double_SetReadOverreport) setReadOverreport = nullptr;
    decltype(&Double_SetUnterminatedStrings) setUnterminatedStrings = nullptr;
    decltype(&Double_SetOpenNullHandle) setOpenNullHandle = nullptr;
    decltype(&Double_HoldOpen) holdOpen = nullptr;

private:
    // QLibrary::resolve gives nullptr for a symbol it cannot find, so the cast result is null in
    // that case rather than a failure.
    template <typename F> F resolve(const char* name)
    {
        return reinterpret_cast<F>(lib.resolve(name));
    }

    QLibrary lib;
    // Kept private so callers read the log through callLog() and callsSince(), which split the
    // text into entries.
    decltype(&Double_CallLog) callLogText = nullptr;
};

// SPDX-License-Identifier: MIT
#include "hidrawfixture.h"

#include <QtGlobal>

bool HidrawFixture::isolateFromVirtualBridges()
{
    // The folder lives as long as the fixture through virtualDir, so the variable keeps pointing
    // at an existing empty folder; false when the folder could not be made or qputenv failed.
    virtualDir = std::make_unique<QTemporaryDir>();
    if (!virtualDir->isValid())
        return false;
    return qputenv("HIDUART_VIRTUAL_DIR", virtualDir->path().toLocal8Bit());
}

// Each bridge i gets path /dev/hidraw<i> and serial LX<1000+i>, e.g. i = 2 gives /dev/hidraw2 and
// LX1002; the result is the slot of the first successful add, or -1 when count is 0 or every add
// failed.
int HidrawFixture::plugBridges(int count)
{
    fake_hid_reset();
    int first = -1;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "/dev/hidraw" + QByteArray::number(i);
        const std::wstring serial = L"LX" + std::to_wstring(1000 + i);
        // desc points into path and serial, which end with this iteration; fake_device keeps its
        // strings in arrays of its own.
        fake_hid_desc desc = {Vid,
                              Pid,
                              0x0100,
                              path.constData(),
                              serial.c_str(),
                              L"Silicon Labs",
                              L"CP2110 HID USB-to-UART Bridge"};
        const int slot = fake_hid_add(&desc);
        if (first < 0)
            first = slot;
    }
    return first;
}

// A failed count is returned as is, and no open is tried; on success the device is opened by index
// 0 into the member handle.
HID_UART_STATUS HidrawFixture::openFirst()
{
    uint32_t n = 0;
    HID_UART_STATUS status = HidUart_GetNumDevices(&n, Vid, Pid);
    if (status != HID_UART_SUCCESS)
        return status;
    return HidUart_Open(&handle, 0, Vid, Pid);
}

// No handle counts as success; handle is cleared even when closing fails, so a later cleanup never
// closes it twice.
bool HidrawFixture::closeHandle()
{
    if (!handle)
        return true;
    const HID_UART_STATUS status = HidUart_Close(handle);
    handle = nullptr;
    return status == HID_UART_SUCCESS;
}

// Each report is one count byte and then the data, e.g. 100 bytes with chunk 20 give five 21-byte
// reports starting with 0x14, and "abc" with padTo 64 gives 0x03 'a' 'b' 'c' and 60 zeros; it
// stops at the first dropped report, leaving the earlier ones queued, and empty bytes send nothing
// and return true.
bool HidrawFixture::receive(int slot, const QByteArray& bytes, int chunk, int padTo)
{
    for (int at = 0; at < bytes.size(); at += chunk) {
        const QByteArray part = bytes.mid(at, chunk);
        QByteArray report(1, char(part.size()));
        report += part;
        if (report.size() < padTo)
            report.append(padTo - report.size(), '\0');
        if (!fake_hid_receive(slot, reinterpret_cast<const uint8_t*>(report.constData()),
                              size_t(report.size())))
            return false;
    }
    return true;
}

// Copies entries 0 to count-1 through the given accessor, each cut to the length it returns.
static QList<QByteArray> logged(int slot, int count,
                                size_t (*get)(int, int, uint8_t[FAKE_HID_REPORT_SIZE]))
{
    QList<QByteArray> reports;
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[FAKE_HID_REPORT_SIZE];
        const size_t n = get(slot, i, bytes);
        reports.append(QByteArray(reinterpret_cast<const char*>(bytes), int(n)));
    }
    return reports;
}

QList<QByteArray> HidrawFixture::outputReports(int slot)
{
    return logged(slot, fake_hid_output_count(slot), fake_hid_output_report);
}

QList<QByteArray> HidrawFixture::featureReports(int slot)
{
    return logged(slot, fake_hid_feature_count(slot), fake_hid_feature_report);
}

// An empty array when no feature report was set.
QByteArray HidrawFixture::lastFeature(int slot)
{
    const QList<QByteArray> all = featureReports(slot);
    return all.isEmpty() ? QByteArray() : all.last();
}

// Byte i is (7i + 31*seed + 1) mod 256, e.g. seed 0 gives 1, 8, 15, ...; as 7 is odd, no value
// repeats within 256 bytes.
QByteArray HidrawFixture::pattern(int n, int seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + seed * 31 + 1) & 0xFF);
    return bytes;
}

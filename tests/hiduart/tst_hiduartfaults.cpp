// SPDX-License-Identifier: MIT
// Our HidUart library when things go wrong: bad handles and arguments, probes and a second host
// at a served bridge, and a bridge that vanishes during a read or before a write.
#include "bridgefixture.h"
#include "hiduart.h"
#include "meterbytes.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
using meterbytes::command;
using meterbytes::MeasurementSize;
} // namespace

// Fixture tests for misuse and failure: bogus handles and null arguments, probes and a second open
// against a served bridge, and a bridge that goes away during or before a transfer.
class TstHidUartFaults : public QObject, private BridgeFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void init() { QVERIFY(setUp()); }
    void cleanup() { QVERIFY2(tearDown(), "a simulator did not end cleanly"); }

    void invalidHandlesAreRefused_data();
    void invalidHandlesAreRefused();
    void nullPointersAndZeroLengthsAreRefused();
    void probesAndSecondHostDoNotDisturbTheServedHost();
    void bridgeVanishing_data();
    void bridgeVanishing();
    void unplugFaultMidFrame();
};

using DeviceCall = std::function<int(HID_UART_DEVICE)>;
// Registers the call type so QTest data columns can carry it into invalidHandlesAreRefused.
Q_DECLARE_METATYPE(DeviceCall)

void TstHidUartFaults::invalidHandlesAreRefused_data()
{
    QTest::addColumn<DeviceCall>("call");
    // Static storage lets the capture-free lambdas below use these buffers when they run later in
    // the test function, after this data function has returned.
    static uint8_t buf[64];
    static uint32_t count;
    static uint16_t u16a, u16b, u16c;
    static uint8_t u8a, u8b;
    static uint32_t u32a, u32b;
    static int flag;
    static char text[HID_UART_PATH_STRLEN];
    QTest::newRow("Close") << DeviceCall([](HID_UART_DEVICE d) { return HidUart_Close(d); });
    QTest::newRow("IsOpened") << DeviceCall([](HID_UART_DEVICE d) {
        // Seeded with 7: IsOpened on a bad handle must both refuse it and clear the flag; a flag
        // left set turns the result into -1, which fails the comparison.
        flag = 7;
        const int s = HidUart_IsOpened(d, &flag);
        return flag == 0 ? s : -1;
    });
    QTest::newRow("Read") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_Read(d, buf, sizeof buf, &count); });
    QTest::newRow("Write") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_Write(d, buf, sizeof buf, &count); });
    QTest::newRow("FlushBuffers") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_FlushBuffers(d, 1, 1); });
    QTest::newRow("SetUartConfig")
        << DeviceCall([](HID_UART_DEVICE d) { return HidUart_SetUartConfig(d, 9600, 3, 0, 0, 0); });
    QTest::newRow("GetUartConfig") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_GetUartConfig(d, &u32a, &u8a, &u8b, &u8a, &u8b); });
    QTest::newRow("SetTimeouts") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_SetTimeouts(d, 0, 0); });
    QTest::newRow("GetTimeouts") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_GetTimeouts(d, &u32a, &u32b); });
    QTest::newRow("SetUartEnable")
        << DeviceCall([](HID_UART_DEVICE d) { return HidUart_SetUartEnable(d, 1); });
    QTest::newRow("GetUartStatus") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_GetUartStatus(d, &u16a, &u16b, &u8a, &u8b); });
    QTest::newRow("GetOpenedString") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_GetOpenedString(d, text, HID_UART_GET_PATH_STR); });
    QTest::newRow("GetOpenedAttributes") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_GetOpenedAttributes(d, &u16a, &u16b, &u16c); });
    QTest::newRow("Reset") << DeviceCall([](HID_UART_DEVICE d) { return HidUart_Reset(d); });
    QTest::newRow("StartBreak") << DeviceCall(
        [](HID_UART_DEVICE d) { return HidUart_StartBreak(d, 10); });
    QTest::newRow("GetPartNumber")
        << DeviceCall([](HID_UART_DEVICE d) { return HidUart_GetPartNumber_T(d, &u8a, &u8b); });
}

void TstHidUartFaults::invalidHandlesAreRefused()
{
    QFETCH(DeviceCall, call);
    QVERIFY(startSim({"--rate", "0"}));
    // A handle that was valid and is then closed stands for a dangling handle.
    HID_UART_DEVICE closed = openFirst();
    QVERIFY(closed);
    QCOMPARE(HidUart_Close(closed), HID_UART_SUCCESS);
    // Null, made up, and closed: none may be dereferenced.
    for (HID_UART_DEVICE bogus : {HID_UART_DEVICE(nullptr), HID_UART_DEVICE(uintptr_t(0x1234)),
                                  closed, HID_UART_DEVICE(&closed)})
        QCOMPARE(call(bogus), HID_UART_INVALID_HANDLE);
}

void TstHidUartFaults::nullPointersAndZeroLengthsAreRefused()
{
    QVERIFY(startSim({"--rate", "0"}));
    dev = openFirst();
    QVERIFY(dev);
    uint8_t buf[8] = {};
    uint32_t count = 0;
    QCOMPARE(HidUart_GetNumDevices(nullptr, Vid, Pid), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_Open(nullptr, 0, Vid, Pid), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_Read(dev, nullptr, 8, &count), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_Read(dev, buf, 8, nullptr), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_Write(dev, nullptr, 8, &count), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_Write(dev, buf, 8, nullptr), HID_UART_INVALID_PARAMETER);
    // A zero length is refused with its own status, separate from the null-pointer refusals.
    QCOMPARE(HidUart_Read(dev, buf, 0, &count), HID_UART_INVALID_REQUEST_LENGTH);
    QCOMPARE(HidUart_Write(dev, buf, 0, &count), HID_UART_INVALID_REQUEST_LENGTH);
    QCOMPARE(HidUart_GetUartConfig(dev, nullptr, buf, buf, buf, buf), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_GetOpenedString(dev, nullptr, HID_UART_GET_PATH_STR),
             HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_GetIndexedString(0, Vid, Pid, 1, nullptr), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_GetLibraryVersion(nullptr, buf, nullptr), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_GetHidGuid(nullptr), HID_UART_INVALID_PARAMETER);
    uint8_t guid[16];
    QCOMPARE(HidUart_GetHidGuid(guid), HID_UART_SUCCESS);
    // The GUID is compared with a fixed 16-byte value.
    QCOMPARE(bytesOf(guid, 16), QByteArray::fromHex("b2551e4d6ff1cf1188cb001111000030"));
    // The device is still fine after all that.
    int opened = 0;
    QCOMPARE(HidUart_IsOpened(dev, &opened), HID_UART_SUCCESS);
    QCOMPARE(opened, 1);
}

void TstHidUartFaults::probesAndSecondHostDoNotDisturbTheServedHost()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst();
    QVERIFY(dev);
    // Every enumeration probes the socket: connects and leaves without a word.
    for (int i = 0; i < 20; ++i) {
        uint32_t n = 0;
        QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
        QCOMPARE(n, 1u);
    }
    HID_UART_DEVICE second = nullptr;
    // Busy: told apart from a bridge that does not answer.
    QCOMPARE(HidUart_Open(&second, 0, Vid, Pid), HID_UART_DEVICE_ACCESS_ERROR);
    QVERIFY(!second);
    QVERIFY(sim->command("burst 3"));
    QList<QByteArray> frames;
    // After 20 probes and a refused second open, the first host still gets three whole frames.
    QVERIFY(meterbytes::split(readExactly(3 * MeasurementSize), &frames));
    QCOMPARE(frames.size(), 3);
}

void TstHidUartFaults::bridgeVanishing_data()
{
    QTest::addColumn<bool>("killProcess");
    QTest::addColumn<bool>("duringRead");
    QTest::newRow("unplugged during a read") << false << true;
    QTest::newRow("process killed during a read") << true << true;
    QTest::newRow("unplugged, then a write") << false << false;
    QTest::newRow("process killed, then a write") << true << false;
}

void TstHidUartFaults::bridgeVanishing()
{
    QFETCH(bool, killProcess);
    QFETCH(bool, duringRead);
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    // A long time-out keeps the reading thread blocked until the bridge goes away, so its read
    // ends in failure, not a time-out.
    dev = openFirst(10000);
    QVERIFY(dev);
    int readStatus = -1;
    uint32_t got = 0;
    std::vector<uint8_t> buf(1000);
    std::thread reader;
    if (duringRead)
        reader = std::thread([&] { readStatus = HidUart_Read(dev, buf.data(), 1000, &got); });
    if (killProcess)
        sim->kill();
    else
        QVERIFY(sim->command("unplug"));
    if (duringRead) {
        reader.join();
        QCOMPARE(readStatus, HID_UART_DEVICE_IO_FAILED);
        // An unplug delivers half a frame before hanging up, which the failed read still reports
        // in its count; a killed process sends nothing.
        QCOMPARE(got, killProcess ? 0u : uint32_t(MeasurementSize / 2)); // the half frame
    }
    QByteArray hold = command(0x46);
    uint32_t written = 0;
    // The first write after the hang-up may still land in the socket buffer; the next cannot.
    int status = HID_UART_SUCCESS;
    // Up to three writes; the loop stops at the first failure, and at least one of the three must
    // fail.
    for (int i = 0; i < 3 && status == HID_UART_SUCCESS; ++i)
        status = HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), 7, &written);
    QCOMPARE(status, HID_UART_DEVICE_IO_FAILED);
    uint8_t more[8];
    // Once the bridge is gone, reads fail as well.
    QCOMPARE(HidUart_Read(dev, more, sizeof more, &got), HID_UART_DEVICE_IO_FAILED);
    QCOMPARE(HidUart_Close(dev), HID_UART_SUCCESS);
    dev = nullptr;
    // Killed, the sim leaves its socket file behind: stale, so no longer listed.
    uint32_t n = 99;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 0u);
    // Unplugging removes the socket file; killing leaves it, and enumeration skips it either way.
    QCOMPARE(QFile::exists(sim->socketPath()), killProcess);
}

void TstHidUartFaults::unplugFaultMidFrame()
{
    // The fault unplugs the bridge after two readings, in the middle of the third.
    SimProcess* sim = startSim({"--rate", "50", "--fault", "unplug:2"});
    QVERIFY(sim);
    dev = openFirst(10000);
    QVERIFY(dev);
    std::vector<uint8_t> buf(1000);
    uint32_t got = 0;
    QCOMPARE(HidUart_Read(dev, buf.data(), 1000, &got), HID_UART_DEVICE_IO_FAILED);
    QVERIFY(sim->waitForLine("unplugged"));
    // Two whole readings plus half of the third: 2 * MeasurementSize + MeasurementSize / 2 bytes.
    QCOMPARE(got, uint32_t(2 * MeasurementSize + MeasurementSize / 2));
    QList<QByteArray> frames;
    // The first two readings in the buffer are intact frames; the half frame after them is left
    // out of the split.
    QVERIFY(meterbytes::split(bytesOf(buf.data(), 2 * MeasurementSize), &frames));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(HidUart_Close(dev), HID_UART_SUCCESS);
    dev = nullptr;
    // This unplug also removes the socket file.
    QVERIFY(!QFile::exists(sim->socketPath()));
}

QTEST_GUILESS_MAIN(TstHidUartFaults)
#include "tst_hiduartfaults.moc"

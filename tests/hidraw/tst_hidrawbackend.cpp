// SPDX-License-Identifier: MIT
// Our HidUart library on its hidraw backend, against emulated CP2110s behind a fake hidapi:
// enumeration, opening, configuration, purge, data in both directions and surprise removal.
#include "hidrawfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>
#include <climits>

#include <cstring>
#include <thread>

namespace {
// Each int is stored as one char, so report bytes can be written as hex literals.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}
} // namespace

// The fixture's handle is the one open handle of each test; cleanup() closes it and checks the
// fake after every test and data row.
class TstHidrawBackend : public QObject, private HidrawFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void enumerationListsBridgesInOrder_data();
    void enumerationListsBridgesInOrder();
    void enumerationSkipsForeignDevices();
    void openEnablesAndVerifiesUart();
    void openFailsCleanly_data();
    void openFailsCleanly();
    void uartConfigReportBytes_data();
    void uartConfigReportBytes();
    void flushPurgesAndDropsQueuedInput_data();
    void flushPurgesAndDropsQueuedInput();
    void writeSplitsIntoCountedReports_data();
    void writeSplitsIntoCountedReports();
    void readGathersReportsAndKeepsSurplus_data();
    void readGathersReportsAndKeepsSurplus();
    void readWithTimeoutZeroNeverWaits();
    void hugeReadTimeoutStaysAWait();
    void readTimesOutWithPartialCount();
    void disabledUartDeliversNothing();
    void unplugDuringBlockingRead();
    void unplugDuringWrite_data();
    void unplugDuringWrite();
    void statusAndPartNumberParsed();
    void shortFeatureAnswersRejected_data();
    void shortFeatureAnswersRejected();
    void enumerateAndOpenFromTwoThreads();
};

void TstHidrawBackend::initTestCase()
{
    testsupport::failOnQtWarnings();
    // With the virtual backend pointed at an empty folder, only the fake's bridges can be listed.
    QVERIFY(isolateFromVirtualBridges());
}

void TstHidrawBackend::cleanup()
{
    // Runs after each test function, so leftovers of a failed test do not spill into the next.
    QVERIFY(closeHandle());
    // Nothing may ever reach the reset, GPIO or one-time-programmable reports.
    QCOMPARE(fake_hid_forbidden_count(), 0);
    // A handle left open on any slot, by the test or by the library, fails here.
    for (int slot = 0; slot < FAKE_HID_MAX_DEVICES; ++slot)
        QCOMPARE(fake_hid_open_handles(slot) > 0, false);
    // Every test then starts with no devices and no pending failures.
    fake_hid_reset();
}

// Index follows the order the bridges were added, not their paths: device 0 is /dev/hidraw3 and
// device 1 is /dev/hidraw0.
void TstHidrawBackend::enumerationListsBridgesInOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("expected");
    // Each U+00E9 takes two UTF-8 bytes: 129 of them make 258 bytes plus the terminator, while a
    // 130th would need 261.
    const QString longSerial(129, QChar(0xE9)); // 300 wide characters, cut to fit 259 bytes
    QTest::newRow("0 serial") << 0 << int(HID_UART_GET_SERIAL_STR) << "A1";
    QTest::newRow("0 path") << 0 << int(HID_UART_GET_PATH_STR) << "/dev/hidraw3";
    // IDs come back as lower-case hex without prefix.
    QTest::newRow("0 vid") << 0 << int(HID_UART_GET_VID_STR) << "10c4";
    QTest::newRow("0 pid") << 0 << int(HID_UART_GET_PID_STR) << "ea80";
    QTest::newRow("0 product") << 0 << int(HID_UART_GET_PRODUCT_STR) << "Messger\u00e4t";
    // The bridge whose serial is null yields an empty string, not an error.
    QTest::newRow("1 no serial") << 1 << int(HID_UART_GET_SERIAL_STR) << "";
    QTest::newRow("1 path") << 1 << int(HID_UART_GET_PATH_STR) << "/dev/hidraw0";
    // Holds characters of two, three and four UTF-8 bytes, the last one outside the Basic
    // Multilingual Plane.
    QTest::newRow("2 wide serial")
        << 2 << int(HID_UART_GET_SERIAL_STR) << "Z\u00e4hler-\u20ac-\U0001F50C";
    QTest::newRow("2 path") << 2 << int(HID_UART_GET_PATH_STR) << "/dev/hidraw1";
    QTest::newRow("3 long serial") << 3 << int(HID_UART_GET_SERIAL_STR) << longSerial;
}

void TstHidrawBackend::enumerationListsBridgesInOrder()
{
    QFETCH(int, index);
    QFETCH(int, option);
    QFETCH(QString, expected);
    // The rows add their own four bridges instead of using plugBridges.
    fake_hid_reset();
    const std::wstring longSerial(300, L'\u00e9');
    const fake_hid_desc bridges[] = {
        {Vid, Pid, 0x0100, "/dev/hidraw3", L"A1", L"Silicon Labs", L"Messger\u00e4t"},
        {Vid, Pid, 0x0100, "/dev/hidraw0", nullptr, L"Silicon Labs", L"CP2110"},
        {Vid, Pid, 0x0100, "/dev/hidraw1", L"Z\u00e4hler-\u20ac-\U0001F50C", L"", L""},
        {Vid, Pid, 0x0100, "/dev/hidraw2", longSerial.c_str(), L"", L""},
    };
    for (const fake_hid_desc& bridge : bridges)
        QVERIFY(fake_hid_add(&bridge) >= 0);

    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 4u);
    char text[HID_UART_PATH_STRLEN];
    std::memset(text, 0x5A, sizeof text); // no terminator unless the library writes one
    QCOMPARE(HidUart_GetString(uint32_t(index), Vid, Pid, text, uint32_t(option)),
             HID_UART_SUCCESS);
    // The terminator must lie within the first HID_UART_DEVICE_STRLEN bytes; without it fromUtf8
    // below would run past the fill.
    const void* end = std::memchr(text, 0, HID_UART_DEVICE_STRLEN);
    QVERIFY2(end, "string not terminated within the caller's 260 bytes");
    QCOMPARE(QString::fromUtf8(text), expected);
    // n is one past the last index (4 here), so the lookup must fail.
    QCOMPARE(HidUart_GetString(n, Vid, Pid, text, uint32_t(option)), HID_UART_DEVICE_NOT_FOUND);
}

// Only the exact VID and PID pair counts: a device with Silicon Labs' VID but another PID is left
// out, as is the mouse.
void TstHidrawBackend::enumerationSkipsForeignDevices()
{
    fake_hid_reset();
    const fake_hid_desc devices[] = {
        {0x046D, 0xC52B, 0x1200, "/dev/hidraw0", L"MOUSE", L"Logitech", L"Receiver"},
        {Vid, Pid, 0x0100, "/dev/hidraw1", L"B1", L"Silicon Labs", L"CP2110"},
        {Vid, 0x8105, 0x0100, "/dev/hidraw2", L"OTHER", L"Silicon Labs", L"Other"},
    };
    for (const fake_hid_desc& device : devices)
        QVERIFY(fake_hid_add(&device) >= 0);
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    char path[HID_UART_PATH_STRLEN];
    QCOMPARE(HidUart_GetString(0, Vid, Pid, path, HID_UART_GET_PATH_STR), HID_UART_SUCCESS);
    // Index 0 among the matches is the second device added.
    QCOMPARE(QByteArray(path), QByteArray("/dev/hidraw1"));
    uint16_t vid = 0, pid = 0, release = 0;
    QCOMPARE(HidUart_GetAttributes(0, Vid, Pid, &vid, &pid, &release), HID_UART_SUCCESS);
    QCOMPARE(vid, Vid);
    QCOMPARE(pid, Pid);
    QCOMPARE(release, uint16_t(0x0100));
    QCOMPARE(fake_hid_init_calls(), 1); // once per process, before any other call
}

void TstHidrawBackend::openEnablesAndVerifiesUart()
{
    const int slot = plugBridges(2);
    // Dropped because the bridge powers up with its UART off.
    QVERIFY(!receive(slot, "lost")); // powered up disabled: the line is not listened to
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QVERIFY(handle);
    QCOMPARE(fake_hid_open_handles(slot), 1);
    QCOMPARE(fake_hid_open_handles(slot + 1), 0); // device 0 is the first bridge listed
    // The first feature report of an open is the enable request 0x41 0x01; value(0) gives an empty
    // array, so a missing report fails the comparison instead of crashing.
    QCOMPARE(featureReports(slot).value(0), bytes({0x41, 0x01}));
    QCOMPARE(fake_hid_uart_enabled(slot), 1);
    int enabled = -1;
    QCOMPARE(HidUart_GetUartEnable(handle, &enabled), HID_UART_SUCCESS);
    QCOMPARE(enabled, 1);
    char path[HID_UART_PATH_STRLEN];
    QCOMPARE(HidUart_GetOpenedString(handle, path, HID_UART_GET_PATH_STR), HID_UART_SUCCESS);
    QCOMPARE(QByteArray(path), QByteArray("/dev/hidraw0"));
    QVERIFY(closeHandle());
    QCOMPARE(fake_hid_open_handles(slot), 0);
}

void TstHidrawBackend::openFailsCleanly_data()
{
    // Each row other than "enable ignored" makes one hidapi call fail once; "enable ignored" keeps
    // the bridge answering that its UART is off.
    QTest::addColumn<int>("failing"); // a fake_hid_call, or -1 for a bridge ignoring enable
    QTest::addColumn<int>("expected");
    QTest::newRow("open path") << int(FAKE_HID_OPEN) << int(HID_UART_DEVICE_NOT_FOUND);
    QTest::newRow("enable refused") << int(FAKE_HID_SET_FEATURE) << int(HID_UART_DEVICE_IO_FAILED);
    QTest::newRow("enable unreadable")
        << int(FAKE_HID_GET_FEATURE) << int(HID_UART_DEVICE_IO_FAILED);
    QTest::newRow("enable ignored") << -1 << int(HID_UART_DEVICE_IO_FAILED);
}

void TstHidrawBackend::openFailsCleanly()
{
    QFETCH(int, failing);
    QFETCH(int, expected);
    const int slot = plugBridges(1);
    // A negative value selects the bridge that ignores enable, any other a one-time failure of
    // that call.
    if (failing < 0)
        fake_hid_ignore_enable(slot, 1);
    else
        fake_hid_fail_next(fake_hid_call(failing));
    // When the test machine has a real node at that path, the library reports a failed open there
    // as an access error.
    if (failing == FAKE_HID_OPEN && QFile::exists("/dev/hidraw0"))
        expected = HID_UART_DEVICE_ACCESS_ERROR; // a node there is taken for a permission issue
    QCOMPARE(openFirst(), expected);
    QVERIFY(!handle);
    // A failed open must release the hidapi handle it may already have taken.
    QCOMPARE(fake_hid_open_handles(slot), 0);
    // The bridge is not spoilt for the next attempt.
    fake_hid_ignore_enable(slot, 0);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(fake_hid_uart_enabled(slot), 1);
}

// The report is ID 0x50, the baud rate in four big-endian bytes, then parity, flow control, data
// bits and stop bits, e.g. 115200 = 0x0001C200 followed by 02 01 02 01 for even parity, RTS/CTS, 7
// bits, 2 stops.
void TstHidrawBackend::uartConfigReportBytes_data()
{
    QTest::addColumn<uint32_t>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("9600 8N1") << 9600u << 3 << 0 << 0 << 0
                              << bytes({0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x00});
    QTest::newRow("115200 7E2 RTS/CTS")
        << 115200u << 2 << 2 << 1 << 1
        << bytes({0x50, 0x00, 0x01, 0xC2, 0x00, 0x02, 0x01, 0x02, 0x01});
    QTest::newRow("1000000 5 space 1")
        << 1000000u << 0 << 4 << 0 << 0
        << bytes({0x50, 0x00, 0x0F, 0x42, 0x40, 0x04, 0x00, 0x00, 0x00});
}

void TstHidrawBackend::uartConfigReportBytes()
{
    QFETCH(uint32_t, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, flow);
    QFETCH(QByteArray, report);
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetUartConfig(handle, baud, uint8_t(dataBits), uint8_t(parity),
                                   uint8_t(stopBits), uint8_t(flow)),
             HID_UART_SUCCESS);
    QCOMPARE(lastFeature(slot), report);
    uint32_t gotBaud = 0;
    // 9 marks an output the getter never wrote.
    uint8_t gotData = 9, gotParity = 9, gotStop = 9, gotFlow = 9;
    QCOMPARE(HidUart_GetUartConfig(handle, &gotBaud, &gotData, &gotParity, &gotStop, &gotFlow),
             HID_UART_SUCCESS);
    QCOMPARE(gotBaud, baud);
    QCOMPARE(int(gotData), dataBits);
    QCOMPARE(int(gotParity), parity);
    QCOMPARE(int(gotStop), stopBits);
    QCOMPARE(int(gotFlow), flow);
}

// Bit 0 of the 0x43 payload purges transmit and bit 1 receive, so both give 0x03.
void TstHidrawBackend::flushPurgesAndDropsQueuedInput_data()
{
    QTest::addColumn<int>("transmit");
    QTest::addColumn<int>("receive");
    QTest::addColumn<QByteArray>("purge"); // empty: nothing is sent
    QTest::newRow("both") << 1 << 1 << bytes({0x43, 0x03});
    QTest::newRow("receive") << 0 << 1 << bytes({0x43, 0x02});
    QTest::newRow("transmit") << 1 << 0 << bytes({0x43, 0x01});
    QTest::newRow("neither") << 0 << 0 << QByteArray();
}

void TstHidrawBackend::flushPurgesAndDropsQueuedInput()
{
    // This int hides the fixture's receive(), so the call below names HidrawFixture explicitly.
    QFETCH(int, transmit);
    QFETCH(int, receive);
    QFETCH(QByteArray, purge);
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // Read time-out 0, so the reads below return at once with what is buffered.
    QCOMPARE(HidUart_SetTimeouts(handle, 0, 500), HID_UART_SUCCESS);
    const QByteArray stale = pattern(100);
    // 100 bytes in chunks of 20: five reports of 21 bytes.
    QVERIFY(HidrawFixture::receive(slot, stale, 20));
    uint8_t buf[128];
    uint32_t got = 0;
    QCOMPARE(HidUart_Read(handle, buf, 5, &got), HID_UART_SUCCESS); // the rest of a report waits
    // Only reports sent by the flush itself are compared.
    const int featuresBefore = fake_hid_feature_count(slot);
    QCOMPARE(HidUart_FlushBuffers(handle, transmit, receive), HID_UART_SUCCESS);
    const QList<QByteArray> sent = featureReports(slot).mid(featuresBefore);
    QCOMPARE(sent, purge.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{purge});
    // Without a receive purge all 95 unread bytes, the rest of the first report and the four
    // queued ones, must still come out in order.
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    const QByteArray left(reinterpret_cast<const char*>(buf), int(got));
    QCOMPARE(left, receive ? QByteArray() : stale.mid(5));
}

void TstHidrawBackend::writeSplitsIntoCountedReports_data()
{
    // A report carries at most 63 data bytes, so 200 bytes split as 63 + 63 + 63 + 11.
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("63") << 63 << QList<int>{63};
    QTest::newRow("64") << 64 << QList<int>{63, 1};
    QTest::newRow("200") << 200 << QList<int>{63, 63, 63, 11};
}

void TstHidrawBackend::writeSplitsIntoCountedReports()
{
    QFETCH(int, size);
    QFETCH(QList<int>, counts);
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QByteArray data = pattern(size, 3);
    uint32_t written = 0;
    QCOMPARE(
        HidUart_Write(handle, reinterpret_cast<uint8_t*>(data.data()), uint32_t(size), &written),
        HID_UART_SUCCESS);
    QCOMPARE(written, uint32_t(size));
    const QList<QByteArray> reports = outputReports(slot);
    QCOMPARE(reports.size(), counts.size());
    QByteArray joined;
    for (int i = 0; i < reports.size(); ++i) {
        // One ID byte in front of the payload.
        QCOMPARE(reports[i].size(), counts[i] + 1);
        QCOMPARE(int(uint8_t(reports[i][0])), counts[i]); // the ID is the byte count
        joined += reports[i].mid(1);
    }
    // Joined payloads equal the input, so no report was lost, doubled or reordered.
    QCOMPARE(joined, data);
}

void TstHidrawBackend::readGathersReportsAndKeepsSurplus_data()
{
    QTest::addColumn<int>("padTo");
    QTest::newRow("exact length") << 0;
    QTest::newRow("padded to 64") << 64; // the padding is no data
}

void TstHidrawBackend::readGathersReportsAndKeepsSurplus()
{
    QFETCH(int, padTo);
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetTimeouts(handle, 0, 500), HID_UART_SUCCESS);
    const QByteArray sent = pattern(60, 5);
    // Three reports of 10, 20 and 30 bytes, zero-padded to padTo when padTo is above their length.
    QVERIFY(receive(slot, sent.left(10), 63, padTo));
    QVERIFY(receive(slot, sent.mid(10, 20), 63, padTo));
    QVERIFY(receive(slot, sent.mid(30), 63, padTo));
    uint8_t buf[100];
    uint32_t got = 0;
    // 25 bytes take the first report and 15 of the second; the other 5 of it must be kept for the
    // next read.
    QCOMPARE(HidUart_Read(handle, buf, 25, &got), HID_UART_SUCCESS);
    QByteArray received(reinterpret_cast<const char*>(buf), int(got));
    // The second read wants 100 but only 35 remain, so it times out with them.
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    received += QByteArray(reinterpret_cast<const char*>(buf), int(got));
    QCOMPARE(received, sent);
    // Every report was taken from the fake's queue.
    QCOMPARE(fake_hid_pending_input(slot), 0);
}

void TstHidrawBackend::readWithTimeoutZeroNeverWaits()
{
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetTimeouts(handle, 0, 500), HID_UART_SUCCESS);
    uint8_t buf[64];
    // 99 shows whether the count is reset to 0.
    uint32_t got = 99;
    // An empty queue: were the read to wait, the fake would block it for good.
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(got, 0u);
    // hidapi was asked to wait 0 ms.
    QCOMPARE(fake_hid_last_read_timeout(slot), 0);
    QVERIFY(receive(slot, "abc"));
    // 3 bytes are fewer than the 64 asked for, so even with data the read ends as a time-out.
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), int(got)), QByteArray("abc"));
    QCOMPARE(fake_hid_last_read_timeout(slot), 0);
}

void TstHidrawBackend::hugeReadTimeoutStaysAWait()
{
    // A time-out beyond INT_MAX ms must not wrap into hidapi's negative "wait forever".
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // 0xFFFFFFFF ms read as an int would be -1, which makes hidapi block forever.
    QCOMPARE(HidUart_SetTimeouts(handle, 0xFFFFFFFFu, 500), HID_UART_SUCCESS);
    uint8_t buf[8];
    uint32_t got = 0;
    HID_UART_STATUS readStatus = HID_UART_SUCCESS;
    std::thread reader([&] { readStatus = HidUart_Read(handle, buf, sizeof buf, &got); });
    const bool blocked = fake_hid_wait_for_reader(slot);
    const int waited = fake_hid_last_read_timeout(slot);
    // Unplugging wakes the blocked read, which then fails; the checks come after join, as a
    // failing check returns early and destroying a joinable std::thread terminates the program.
    fake_hid_unplug(slot);
    reader.join();
    QVERIFY(blocked);
    // The time-out given to hidapi is clamped to INT_MAX.
    QCOMPARE(waited, INT_MAX);
    QCOMPARE(readStatus, HID_UART_DEVICE_IO_FAILED);
}

void TstHidrawBackend::readTimesOutWithPartialCount()
{
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetTimeouts(handle, 50, 500), HID_UART_SUCCESS);
    QVERIFY(receive(slot, pattern(10)));
    uint8_t buf[20];
    uint32_t got = 0;
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), int(got)), pattern(10));
    const int waited = fake_hid_last_read_timeout(slot);
    // The wait given to hidapi is at most the 50 ms read time-out.
    QVERIFY2(waited >= 0 && waited <= 50, "waited beyond the read time-out");
}

void TstHidrawBackend::disabledUartDeliversNothing()
{
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetTimeouts(handle, 0, 500), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetUartEnable(handle, 0), HID_UART_SUCCESS);
    // Disabling sends 0x41 with payload 0.
    QCOMPARE(lastFeature(slot), bytes({0x41, 0x00}));
    int enabled = -1;
    QCOMPARE(HidUart_GetUartEnable(handle, &enabled), HID_UART_SUCCESS);
    QCOMPARE(enabled, 0);
    // With the UART off the bridge drops the data, so nothing reaches the library.
    QVERIFY(!receive(slot, "xyz"));
    uint8_t buf[8];
    uint32_t got = 99;
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(got, 0u);
    QCOMPARE(HidUart_SetUartEnable(handle, 1), HID_UART_SUCCESS);
    QVERIFY(receive(slot, "xyz"));
    // Exactly 3 bytes asked for and present, hence success rather than a time-out.
    QCOMPARE(HidUart_Read(handle, buf, 3, &got), HID_UART_SUCCESS);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), int(got)), QByteArray("xyz"));
}

void TstHidrawBackend::unplugDuringBlockingRead()
{
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // Ten minutes, so the read can only end through the unplug.
    QCOMPARE(HidUart_SetTimeouts(handle, 600000, 500), HID_UART_SUCCESS);
    QVERIFY(receive(slot, "12345"));
    uint8_t buf[100];
    uint32_t got = 0;
    HID_UART_STATUS readStatus = HID_UART_SUCCESS;
    // The read takes the 5 queued bytes, then blocks waiting for 95 more.
    std::thread reader([&] { readStatus = HidUart_Read(handle, buf, sizeof buf, &got); });
    const bool blocked = fake_hid_wait_for_reader(slot);
    fake_hid_unplug(slot);
    reader.join();
    QVERIFY2(blocked, "the read never waited for more input");
    QCOMPARE(readStatus, HID_UART_DEVICE_IO_FAILED);
    // Bytes gathered before the unplug are still reported through got.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), int(got)), QByteArray("12345"));

    // Gone for every call until closed.
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(handle, buf, 3, &written), HID_UART_DEVICE_IO_FAILED);
    uint16_t tx, rx;
    uint8_t errors, lineBreak;
    QCOMPARE(HidUart_GetUartStatus(handle, &tx, &rx, &errors, &lineBreak),
             HID_UART_DEVICE_IO_FAILED);
    QCOMPARE(HidUart_Read(handle, buf, sizeof buf, &got), HID_UART_DEVICE_IO_FAILED);
    // Closing a dead handle still succeeds and frees the hidapi handle.
    QVERIFY(closeHandle());
    QCOMPARE(fake_hid_open_handles(slot), 0);

    // The replugged bridge is powered up afresh with its UART off and handles from before stay
    // dead, so a new open must enable it again.
    fake_hid_replug(slot);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetTimeouts(handle, 0, 500), HID_UART_SUCCESS);
    QVERIFY(receive(slot, "back"));
    QCOMPARE(HidUart_Read(handle, buf, 4, &got), HID_UART_SUCCESS);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buf), int(got)), QByteArray("back"));
}

void TstHidrawBackend::unplugDuringWrite_data()
{
    QTest::addColumn<int>("reportsBefore");
    QTest::newRow("first report") << 0;
    QTest::newRow("after one") << 1;
    QTest::newRow("after three") << 3;
}

void TstHidrawBackend::unplugDuringWrite()
{
    QFETCH(int, reportsBefore);
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // 0 unplugs now; otherwise after that many reports went through.
    if (reportsBefore == 0)
        fake_hid_unplug(slot);
    else
        fake_hid_unplug_after_writes(slot, reportsBefore);
    // 250 bytes need four reports: 63 + 63 + 63 + 61.
    QByteArray data = pattern(250);
    uint32_t written = 999;
    QCOMPARE(HidUart_Write(handle, reinterpret_cast<uint8_t*>(data.data()), uint32_t(data.size()),
                           &written),
             HID_UART_DEVICE_IO_FAILED);
    // written counts only the data of reports that got through, e.g. 3 reports give 189.
    QCOMPARE(written, uint32_t(63 * reportsBefore));
    QVERIFY(closeHandle());
    QCOMPARE(fake_hid_open_handles(slot), 0);

    fake_hid_replug(slot);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // Reports logged before the replug are skipped.
    const int before = fake_hid_output_count(slot);
    QCOMPARE(HidUart_Write(handle, reinterpret_cast<uint8_t*>(data.data()), 10, &written),
             HID_UART_SUCCESS);
    // A 10-byte write is one report: ID 10, then the bytes.
    QCOMPARE(outputReports(slot).mid(before), QList<QByteArray>{char(10) + data.left(10)});
}

void TstHidrawBackend::statusAndPartNumberParsed()
{
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // TX FIFO 0x0123, RX FIFO 0x01E0, error flags 0x03 and line break 1.
    fake_hid_set_status(slot, 0x0123, 0x01E0, 0x03, 0x01);
    fake_hid_set_version(slot, 0x0A, 0x02);
    uint16_t tx = 0, rx = 0;
    uint8_t errors = 0, lineBreak = 0;
    QCOMPARE(HidUart_GetUartStatus(handle, &tx, &rx, &errors, &lineBreak), HID_UART_SUCCESS);
    QCOMPARE(tx, uint16_t(0x0123));
    QCOMPARE(rx, uint16_t(0x01E0));
    QCOMPARE(errors, uint8_t(0x03));
    QCOMPARE(lineBreak, uint8_t(0x01));
    QCOMPARE(HidUart_GetUartStatus(handle, &tx, &rx, &errors, &lineBreak), HID_UART_SUCCESS);
    QCOMPARE(errors, uint8_t(0)); // reading cleared them
    uint8_t part = 0, version = 0;
    // Part number and version come from the two-byte 0x46 payload.
    QCOMPARE(HidUart_GetPartNumber_T(handle, &part, &version), HID_UART_SUCCESS);
    QCOMPARE(part, uint8_t(0x0A));
    QCOMPARE(version, uint8_t(0x02));
}

void TstHidrawBackend::shortFeatureAnswersRejected_data()
{
    QTest::addColumn<int>("id");
    // Each row is one byte short of ID plus full payload: 2, 7, 3 and 9 bytes.
    QTest::addColumn<int>("length"); // what the bridge answers, ID included
    QTest::newRow("enable, ID only") << 0x41 << 1;
    QTest::newRow("status") << 0x42 << 6;
    QTest::newRow("version") << 0x46 << 2;
    QTest::newRow("config") << 0x50 << 8;
}

// A cut answer must not be taken for zeros, which are valid values of every field.
void TstHidrawBackend::shortFeatureAnswersRejected()
{
    QFETCH(int, id);
    QFETCH(int, length);
    const int slot = plugBridges(1);
    QCOMPARE(openFirst(), HID_UART_SUCCESS);
    // From here on the bridge answers that feature ID short.
    fake_hid_short_feature(slot, uint8_t(id), length);
    int enabled = 0;
    uint16_t tx, rx;
    uint8_t a, b, c, d;
    uint32_t baud;
    HID_UART_STATUS status = HID_UART_SUCCESS;
    // Calls the getter that reads the shortened feature; default covers 0x50.
    switch (id) {
    case 0x41:
        status = HidUart_GetUartEnable(handle, &enabled);
        break;
    case 0x42:
        status = HidUart_GetUartStatus(handle, &tx, &rx, &a, &b);
        break;
    case 0x46:
        status = HidUart_GetPartNumber_T(handle, &a, &b);
        break;
    default:
        status = HidUart_GetUartConfig(handle, &baud, &a, &b, &c, &d);
        break;
    }
    QCOMPARE(status, HID_UART_DEVICE_IO_FAILED);
}

// hidapi's process-wide calls must never run at once, whichever threads the callers use.
void TstHidrawBackend::enumerateAndOpenFromTwoThreads()
{
    plugBridges(1);
    uint32_t n = 0;
    // One enumeration on this thread before the two threads start.
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    constexpr int Rounds = 200;
    int enumerated = 0, opened = 0;
    // Counts rounds that succeed and see exactly the one bridge; each counter is touched by one
    // thread only until join.
    std::thread enumerator([&] {
        for (int i = 0; i < Rounds; ++i) {
            uint32_t count = 0;
            enumerated += HidUart_GetNumDevices(&count, Vid, Pid) == HID_UART_SUCCESS && count == 1;
        }
    });
    // This thread opens and closes device 0 as often as the other enumerates.
    for (int i = 0; i < Rounds; ++i) {
        HID_UART_DEVICE device = nullptr;
        if (HidUart_Open(&device, 0, Vid, Pid) == HID_UART_SUCCESS)
            opened += HidUart_Close(device) == HID_UART_SUCCESS;
    }
    enumerator.join();
    QCOMPARE(enumerated, Rounds);
    QCOMPARE(opened, Rounds);
    // The fake counted calls on hidapi's process-wide state that ran at the same time.
    QCOMPARE(fake_hid_global_overlaps(), 0);
}

QTEST_GUILESS_MAIN(TstHidrawBackend)
#include "tst_hidrawbackend.moc"

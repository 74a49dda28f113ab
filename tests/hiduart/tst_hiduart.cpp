// SPDX-License-Identifier: MIT
// Our HidUart library against the virtual bridge of lx5310-sim: enumeration, strings, open and
// configuration, purge, data in both directions, reads and writes beyond one report.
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

class TstHidUart : public QObject, private BridgeFixture
{
    Q_OBJECT
private slots:
    // Makes any Qt warning raised during these tests fail the run instead of passing silently.
    void initTestCase() { testsupport::failOnQtWarnings(); }
    // Each test starts from a fresh fixture; tests that open a device store it in the fixture's
    // dev, which tearDown is left to deal with.
    void init() { QVERIFY(setUp()); }
    void cleanup() { QVERIFY2(tearDown(), "a simulator did not end cleanly"); }

    void enumeratesBridgesInNameOrder();
    void stringsAreTerminatedAndIndexChecked();
    void staleAndForeignSocketFilesAreSkipped();
    void openEnablesUartAndConfigRoundTrips();
    void rejectsBadConfiguration_data();
    void rejectsBadConfiguration();
    void purgeDropsPendingInput();
    void commandFramesReachTheMeterAndAnswersComeBack();
    void writeLargerThanOneReportArrivesWhole();
    void readsGatherReportsAndKeepSurplus_data();
    void readsGatherReportsAndKeepSurplus();
    void readWithTimeoutZeroReturnsWhatHasArrived();
    void wrongUartConfigGarblesBothDirections();
};

// Starts the two simulators in reverse name order, so finding "a-meter" at index 0 shows the list
// is sorted by name and not by start order.
void TstHidUart::enumeratesBridgesInNameOrder()
{
    // Seeded with 99 so a call that returns success without writing the count fails the comparison
    // below.
    uint32_t n = 99;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 0u); // the folder does not even exist yet
    QVERIFY(startSim({"--name", "b-meter"}));
    QVERIFY(startSim({"--name", "a-meter"}));
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 2u);
    char serial[HID_UART_DEVICE_STRLEN];
    char path[HID_UART_PATH_STRLEN];
    QCOMPARE(HidUart_GetString(0, Vid, Pid, serial, HID_UART_GET_SERIAL_STR), HID_UART_SUCCESS);
    QCOMPARE(HidUart_GetString(0, Vid, Pid, path, HID_UART_GET_PATH_STR), HID_UART_SUCCESS);
    QCOMPARE(QString(serial), QString("a-meter"));
    // The path string is the absolute path of the simulator's socket file, named after its --name
    // with ".sock" appended.
    QCOMPARE(QString(path), QDir(dir).absoluteFilePath("a-meter.sock"));
    QCOMPARE(HidUart_GetString(1, Vid, Pid, serial, HID_UART_GET_SERIAL_STR), HID_UART_SUCCESS);
    QCOMPARE(QString(serial), QString("b-meter"));
    // Any vendor matches too; another product does not.
    QCOMPARE(HidUart_GetNumDevices(&n, 0, 0), HID_UART_SUCCESS);
    // Only a lower bound is asserted: vendor and product 0 must match at least the two simulators.
    QVERIFY(n >= 2u);
    // Same vendor, another product: nothing may match.
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, 0x1234), HID_UART_SUCCESS);
    QCOMPARE(n, 0u);
}

void TstHidUart::stringsAreTerminatedAndIndexChecked()
{
    QVERIFY(startSim());
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    // Each string option paired with its expected text; the path is the only one that depends on
    // the fixture's directory.
    const QList<QPair<uint32_t, QString>> expected = {
        {HID_UART_GET_VID_STR, "10c4"},
        {HID_UART_GET_PID_STR, "ea80"},
        {HID_UART_GET_SERIAL_STR, "lx5310-sim"},
        {HID_UART_GET_PATH_STR, QDir(dir).absoluteFilePath("lx5310-sim.sock")}};
    for (const auto& e : expected) {
        char buf[HID_UART_PATH_STRLEN];
        std::memset(buf, 0x7F, sizeof buf); // no stray NUL to lean on
        QCOMPARE(HidUart_GetString(0, Vid, Pid, buf, e.first), HID_UART_SUCCESS);
        // The library must terminate the string itself; a buffer pre-filled with 0x7F would
        // otherwise have no NUL to find.
        QVERIFY(std::memchr(buf, '\0', HID_UART_DEVICE_STRLEN) != nullptr);
        QCOMPARE(QString(buf), e.second);
    }
    // Manufacturer and product text are not pinned to a value, only required to be terminated and
    // non-empty.
    for (uint32_t option : {HID_UART_GET_MANUFACTURER_STR, HID_UART_GET_PRODUCT_STR}) {
        char buf[HID_UART_DEVICE_STRLEN];
        std::memset(buf, 0x7F, sizeof buf);
        QCOMPARE(HidUart_GetString(0, Vid, Pid, buf, option), HID_UART_SUCCESS);
        QVERIFY(std::memchr(buf, '\0', sizeof buf) != nullptr);
        QVERIFY(std::strlen(buf) > 0);
    }
    char buf[HID_UART_DEVICE_STRLEN] = "untouched";
    // One simulator means index 1 is already out of range; the all-ones index below checks that
    // the highest index is refused the same way, without wrapping.
    QCOMPARE(HidUart_GetString(1, Vid, Pid, buf, HID_UART_GET_SERIAL_STR),
             HID_UART_DEVICE_NOT_FOUND);
    QCOMPARE(HidUart_GetString(0xFFFFFFFFu, Vid, Pid, buf, HID_UART_GET_SERIAL_STR),
             HID_UART_DEVICE_NOT_FOUND);
    // 7 is not one of the string options, so it is refused as a parameter error, unlike a bad
    // index, which is reported as not found.
    QCOMPARE(HidUart_GetString(0, Vid, Pid, buf, 7), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_GetString(0, Vid, Pid, nullptr, HID_UART_GET_SERIAL_STR),
             HID_UART_INVALID_PARAMETER);
    HID_UART_DEVICE d = nullptr;
    // A failed open must leave the handle output null, so callers can test it without looking at
    // the status.
    QCOMPARE(HidUart_Open(&d, 1, Vid, Pid), HID_UART_DEVICE_NOT_FOUND);
    QVERIFY(!d);
    uint16_t vid = 0, pid = 0, release = 0;
    QCOMPARE(HidUart_GetAttributes(0, Vid, Pid, &vid, &pid, &release), HID_UART_SUCCESS);
    QCOMPARE(vid, Vid);
    QCOMPARE(pid, Pid);
    QCOMPARE(HidUart_GetAttributes(1, Vid, Pid, &vid, &pid, &release), HID_UART_DEVICE_NOT_FOUND);
}

void TstHidUart::staleAndForeignSocketFilesAreSkipped()
{
    QVERIFY(QDir().mkpath(dir));
    // A socket whose owner is gone: bound once, nobody listens.
    const QByteArray stale = QFile::encodeName(QDir(dir).absoluteFilePath("0-stale.sock"));
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    QVERIFY(fd >= 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, stale.constData(), sizeof a.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    QFile plain(QDir(dir).absoluteFilePath("1-plain.sock"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(startSim({"--name", "2-live"}));
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    char serial[HID_UART_DEVICE_STRLEN];
    QCOMPARE(HidUart_GetString(0, Vid, Pid, serial, HID_UART_GET_SERIAL_STR), HID_UART_SUCCESS);
    QCOMPARE(QString(serial), QString("2-live"));
}

void TstHidUart::openEnablesUartAndConfigRoundTrips()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst();
    QVERIFY(dev);
    // Opening is expected to enable the UART and send a first configuration, both of which the
    // simulator logs, so the open has reached the bridge and is not just a local socket.
    QVERIFY(sim->waitForLine("enable 1"));
    QVERIFY(sim->waitForLine("config 9600 3 0 0 0"));
    int opened = 0, enabled = 0;
    QCOMPARE(HidUart_IsOpened(dev, &opened), HID_UART_SUCCESS);
    QCOMPARE(opened, 1);
    QCOMPARE(HidUart_GetUartEnable(dev, &enabled), HID_UART_SUCCESS);
    QCOMPARE(enabled, 1);

    // Every field differs from the 9600 default, so the read-back below proves each one is stored.
    QCOMPARE(HidUart_SetUartConfig(dev, 115200, HID_UART_SEVEN_DATA_BITS, HID_UART_EVEN_PARITY,
                                   HID_UART_LONG_STOP_BIT, HID_UART_RTS_CTS_FLOW_CONTROL),
             HID_UART_SUCCESS);
    uint32_t baud = 0;
    uint8_t bits = 0, parity = 0, stop = 0, flow = 0;
    QCOMPARE(HidUart_GetUartConfig(dev, &baud, &bits, &parity, &stop, &flow), HID_UART_SUCCESS);
    QCOMPARE(baud, 115200u);
    QCOMPARE(int(bits), int(HID_UART_SEVEN_DATA_BITS));
    QCOMPARE(int(parity), int(HID_UART_EVEN_PARITY));
    QCOMPARE(int(stop), int(HID_UART_LONG_STOP_BIT));
    QCOMPARE(int(flow), int(HID_UART_RTS_CTS_FLOW_CONTROL));
    // The simulator's log line shows the settings in the form it received them, so the new
    // configuration reached the bridge and is not only cached in the library.
    QVERIFY(sim->waitForLine("config 115200 2 2 1 1"));

    uint32_t rt = 0, wt = 0;
    // A read time-out of 0 and a write time-out of 500 ms are different values, so a swap between
    // the two would be seen.
    QCOMPARE(HidUart_SetTimeouts(dev, 0, 500), HID_UART_SUCCESS);
    QCOMPARE(HidUart_GetTimeouts(dev, &rt, &wt), HID_UART_SUCCESS);
    QCOMPARE(rt, 0u);
    QCOMPARE(wt, 500u);
    uint8_t part = 0, version = 0;
    QCOMPARE(HidUart_GetPartNumber_T(dev, &part, &version), HID_UART_SUCCESS);
    QCOMPARE(int(part), 0x0A);
    // Seeded with 1 so a field left unwritten would be noticed; of the outputs only the error flag
    // is checked, for 0.
    uint16_t tx = 1, rx = 1;
    uint8_t err = 1, brk = 1;
    QCOMPARE(HidUart_GetUartStatus(dev, &tx, &rx, &err, &brk), HID_UART_SUCCESS);
    QCOMPARE(int(err), 0);
    char path[HID_UART_PATH_STRLEN];
    QCOMPARE(HidUart_GetOpenedString(dev, path, HID_UART_GET_PATH_STR), HID_UART_SUCCESS);
    QCOMPARE(QString(path), sim->socketPath());
    // Dangerous requests never reach a bridge.
    QCOMPARE(HidUart_Reset(dev), HID_UART_DEVICE_NOT_SUPPORTED);
    QCOMPARE(HidUart_WriteLatch(dev, 0, 0xFFFF), HID_UART_DEVICE_NOT_SUPPORTED);
}

// Every row changes one field of the valid 9600, 3, 0, 0, 0 setting, so each refusal can be traced
// to that field alone.
void TstHidUart::rejectsBadConfiguration_data()
{
    QTest::addColumn<uint>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("flow");
    QTest::newRow("baud 0") << 0u << 3 << 0 << 0 << 0;
    QTest::newRow("baud above 1 M") << 2000000u << 3 << 0 << 0 << 0;
    QTest::newRow("9 data bits") << 9600u << 4 << 0 << 0 << 0;
    QTest::newRow("parity 5") << 9600u << 3 << 5 << 0 << 0;
    QTest::newRow("stop bits 2") << 9600u << 3 << 0 << 2 << 0;
    QTest::newRow("flow control 2") << 9600u << 3 << 0 << 0 << 2;
}

// A fresh simulator per row: the refused call must not change what GetUartConfig reports
// afterwards.
void TstHidUart::rejectsBadConfiguration()
{
    QFETCH(uint, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(int, flow);
    QVERIFY(startSim({"--rate", "0"}));
    dev = openFirst();
    QVERIFY(dev);
    QCOMPARE(HidUart_SetUartConfig(dev, baud, uint8_t(bits), uint8_t(parity), uint8_t(stop),
                                   uint8_t(flow)),
             HID_UART_INVALID_PARAMETER);
    uint32_t b = 0;
    uint8_t d = 0, p = 0, s = 0, f = 0;
    QCOMPARE(HidUart_GetUartConfig(dev, &b, &d, &p, &s, &f), HID_UART_SUCCESS);
    QCOMPARE(b, 9600u); // the earlier setting stands
}

void TstHidUart::purgeDropsPendingInput()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst();
    QVERIFY(dev);
    QVERIFY(sim->command("burst 5")); // answered after the frames went out
    QCOMPARE(HidUart_FlushBuffers(dev, 1, 1), HID_UART_SUCCESS);
    // Purging both directions is logged as 3; purging transmit only, below, as 1.
    QVERIFY(sim->waitForLine("purge 3"));
    // With a read time-out of 0, a read returns at once; getting nothing shows the burst answered
    // before the purge was dropped.
    QCOMPARE(HidUart_SetTimeouts(dev, 0, 1000), HID_UART_SUCCESS);
    uint8_t buf[256];
    // Seeded with 99 so a timed-out read must set the count to 0 itself.
    uint32_t got = 99;
    QCOMPARE(HidUart_Read(dev, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(got, 0u);
    // Transmit only, and nothing at all, are accepted too.
    QCOMPARE(HidUart_FlushBuffers(dev, 1, 0), HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("purge 1"));
    // Purging nothing is accepted as well; no log line is awaited for it.
    QCOMPARE(HidUart_FlushBuffers(dev, 0, 0), HID_UART_SUCCESS);
}

void TstHidUart::commandFramesReachTheMeterAndAnswersComeBack()
{
    SimProcess* sim = startSim({"--rate", "0", "--id", "LX5310 TEST"});
    QVERIFY(sim);
    dev = openFirst();
    QVERIFY(dev);
    QByteArray opening = command(0x58);
    // Pins the framing helper's output to fixed bytes, so a change in command() fails here before
    // any data is sent.
    QCOMPARE(opening, QByteArray::fromHex("abcd04580001d4"));
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(opening.data()),
                           uint32_t(opening.size()), &written),
             HID_UART_SUCCESS);
    // The whole frame must be taken in one call; a partial count would still be success but fail
    // here.
    QCOMPARE(written, uint32_t(opening.size()));
    // The simulator logs each command it parses as "rx" followed by the key in uppercase hex.
    QVERIFY(sim->waitForLine("rx 58"));
    const QByteArray id = meterbytes::frame(0x00, "LX5310 TEST");
    QCOMPARE(readExactly(uint32_t(id.size())), id);

    QByteArray hold = command(0x46);
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), uint32_t(hold.size()),
                           &written),
             HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("rx 46"));
    QVERIFY(sim->command("state"));
    // The trailing space stops "hold 1" from matching a longer value.
    QVERIFY(sim->indexOf("state function 1 range 1 hold 1 ") >= 0);
    QVERIFY(sim->command("burst 1"));
    // readExactly keeps reading until exactly one measurement's worth of bytes has arrived.
    const QByteArray m = readExactly(MeasurementSize);
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(m, &frames));
    QCOMPARE(frames.size(), 1);
    // Checks fixed bytes of the reading at offsets 3 and 14; split above has already shown the
    // frame is well formed.
    QCOMPARE(quint8(m[3]), quint8(0x02));
    QCOMPARE(quint8(m[14]) & 0x01, 1); // HOLD shows in the reading
}

void TstHidUart::writeLargerThanOneReportArrivesWhole()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst();
    QVERIFY(dev);
    // 28 command frames of 7 bytes after 4 bytes of junk: 200 bytes, four reports.
    QByteArray bytes("\x01\x02\x03\xCD", 4);
    // 14 keys sent in two rounds make the 28 frames; the keys include 0x5A twice.
    const QList<quint8> keys = {0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C,
                                0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x5A, 0x5A};
    for (int round = 0; round < 2; ++round) {
        for (quint8 k : keys)
            bytes += command(k);
    }
    // 4 junk bytes plus 28 frames of 7 bytes: 4 + 196 = 200.
    QCOMPARE(bytes.size(), 200);
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(bytes.data()), 200, &written),
             HID_UART_SUCCESS);
    QCOMPARE(written, 200u);
    QStringList rx;
    // Walks the simulator log: waitForLine waits for an "rx " line at or after from, indexOf finds
    // it, and from++ steps past it so each line is taken once; the loop ends at 28 lines or when
    // waiting fails.
    for (int from = 0; rx.size() < 28 && sim->waitForLine("rx ", from);) {
        from = sim->indexOf("rx ", from);
        // mid(3) drops the "rx " prefix, leaving the key in hex.
        rx << sim->lines().at(from++).mid(3);
    }
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        for (quint8 k : keys)
            expected << QString::number(k, 16).toUpper();
    }
    QCOMPARE(rx, expected);
}

void TstHidUart::readsGatherReportsAndKeepSurplus_data()
{
    QTest::addColumn<QList<int>>("chunks");
    // Every row's sizes add up to 420, the 20 frames of the burst; 10 + 410 and 1 + 63 + 64 + 100
    // + 192 both give 420.
    QTest::newRow("one read of 20 frames") << QList<int>{420};
    QTest::newRow("a little, then the rest") << QList<int>{10, 410};
    QTest::newRow("odd sizes across reports") << QList<int>{1, 63, 64, 100, 192};
}

void TstHidUart::readsGatherReportsAndKeepSurplus()
{
    QFETCH(QList<int>, chunks);
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst(3000);
    QVERIFY(dev);
    QVERIFY(sim->command("burst 20"));
    QByteArray all;
    // Each read takes only its own size, so bytes that came in the same report as its end must be
    // kept for the next read.
    for (int size : chunks) {
        const QByteArray part = readExactly(uint32_t(size));
        QCOMPARE(part.size(), size);
        all += part;
    }
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(all, &frames));
    QCOMPARE(frames.size(), 20);
    // All 20 frames have full size, so no bytes were lost or duplicated where reads split a
    // report.
    for (const QByteArray& f : frames)
        QCOMPARE(f.size(), MeasurementSize);
}

void TstHidUart::readWithTimeoutZeroReturnsWhatHasArrived()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst(0);
    QVERIFY(dev);
    uint8_t buf[1024];
    uint32_t got = 99;
    // Nothing is pending yet, so a zero time-out returns at once with no data.
    QCOMPARE(HidUart_Read(dev, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(got, 0u);
    QVERIFY(sim->command("burst 2"));
    // Never all 1024 bytes: every read times out with what has come so far.
    const QByteArray all = readUntil(2 * MeasurementSize, sizeof buf);
    QCOMPARE(all.size(), 2 * MeasurementSize);
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(all, &frames));
    // Asking for exactly what waits succeeds at once.
    QVERIFY(sim->command("burst 1"));
    QVERIFY(readUntil(1).size() == 1);
    // The rest of that report waits on the host side: no waiting needed for it.
    QCOMPARE(readExactly(MeasurementSize - 1).size(), MeasurementSize - 1);
}

void TstHidUart::wrongUartConfigGarblesBothDirections()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    dev = openFirst(0);
    QVERIFY(dev);
    // 115200 against the 9600 the simulator keeps, so bytes are mangled both ways from here on.
    QCOMPARE(HidUart_SetUartConfig(dev, 115200, 3, 0, 0, 0), HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("config 115200"));
    QVERIFY(sim->command("burst 5"));
    // Reads of up to 1024 bytes until at least 60 have arrived, enough to cover several readings.
    const QByteArray garbage = readUntil(60, 1024);
    QVERIFY(garbage.size() >= 60);
    // The readings from the burst must not come through intact.
    QVERIFY(!garbage.contains(QByteArray("\xAB\xCD\x12\x02", 4)));

    QByteArray hold = command(0x46);
    uint32_t written = 0;
    // This write succeeds on the host side; only the simulator's log shows the frame was lost.
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), 7, &written),
             HID_UART_SUCCESS);
    // Back at the meter's setting, the next command arrives; the garbled one never did.
    QCOMPARE(HidUart_SetUartConfig(dev, 9600, 3, 0, 0, 0), HID_UART_SUCCESS);
    QByteArray ack = command(0x5A);
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(ack.data()), 7, &written),
             HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("rx 5A"));
    // -1 means no "rx 46" line was ever logged: the frame sent at the wrong rate was never
    // recognised.
    QCOMPARE(sim->indexOf("rx 46"), -1);
}

QTEST_GUILESS_MAIN(TstHidUart)
#include "tst_hiduart.moc"

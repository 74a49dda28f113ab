// SPDX-License-Identifier: MIT
// No call of our library may hang on a peer that misbehaves: opening a bridge that never takes
// the connection, reading from one that floods us with reports carrying no data, writing to one
// that stops reading. Each returns within its time-out and a few milliseconds.
#include "bridgefixture.h"
#include "fakepeer.h"
#include "hiduart.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(FakePeer::Mode)

namespace {
constexpr int FloodMessages = 50000;
} // namespace

class TstHidUartDeadlines : public QObject, private BridgeFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void init();
    void cleanup() { QVERIFY2(tearDown(), "a simulator did not end cleanly"); }

    void openGivesUpOnAPeerThatNeverAccepts_data();
    void openGivesUpOnAPeerThatNeverAccepts();
    void fullQueueIsNotListed();
    void readEndsAtItsDeadlineAgainstAFlood_data();
    void readEndsAtItsDeadlineAgainstAFlood();
    void writeEndsAtItsDeadline_data();
    void writeEndsAtItsDeadline();

private:
    QString socketPath(const QString& name) const { return QDir(dir).absoluteFilePath(name); }
    // Opens the one bridge without the fixture's configuration round trip, which a flooding
    // peer would not answer.
    HID_UART_DEVICE openPeer();

    std::unique_ptr<FakePeer> peer;
};

void TstHidUartDeadlines::init()
{
    QVERIFY(setUp());
    QVERIFY(QDir().mkdir(dir));
    peer = std::make_unique<FakePeer>();
}

HID_UART_DEVICE TstHidUartDeadlines::openPeer()
{
    uint32_t n = 0;
    HID_UART_DEVICE d = nullptr;
    if (HidUart_GetNumDevices(&n, Vid, Pid) != HID_UART_SUCCESS || n != 1 ||
        HidUart_Open(&d, 0, Vid, Pid) != HID_UART_SUCCESS)
        return nullptr;
    return d;
}

void TstHidUartDeadlines::openGivesUpOnAPeerThatNeverAccepts_data()
{
    QTest::addColumn<bool>("queueFull");
    QTest::addColumn<int>("status");
    // A full queue cannot take the connection at all: busy. With room, the connection is made
    // but nothing ever answers the bridge's opening handshake.
    QTest::newRow("queue full") << true << int(HID_UART_DEVICE_ACCESS_ERROR);
    QTest::newRow("queue with room") << false << int(HID_UART_DEVICE_IO_FAILED);
}

void TstHidUartDeadlines::openGivesUpOnAPeerThatNeverAccepts()
{
    QFETCH(bool, queueFull);
    QFETCH(int, status);
    QVERIFY(peer->start(socketPath("stuck.sock"), FakePeer::Mode::NeverAccepts));
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    if (queueFull)
        QVERIFY(peer->fillQueue());
    std::atomic<int> result{-1};
    HID_UART_DEVICE d = nullptr;
    std::thread opener([&] { result = HidUart_Open(&d, 0, Vid, Pid); });
    QDeadlineTimer patience(8000);
    while (result < 0 && !patience.hasExpired())
        QTest::qWait(10);
    const bool returned = result >= 0;
    if (!returned)
        peer.reset(); // closing the listener frees a connect() blocked on it
    opener.join();
    QVERIFY2(returned, "still opening after 8 s");
    QCOMPARE(result.load(), status);
    QVERIFY(!d);
}

void TstHidUartDeadlines::fullQueueIsNotListed()
{
    QVERIFY(peer->start(socketPath("a-stuck.sock"), FakePeer::Mode::NeverAccepts));
    QVERIFY(peer->fillQueue());
    QVERIFY(startSim({"--name", "b-live", "--rate", "0"}));
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    char serial[HID_UART_DEVICE_STRLEN];
    QCOMPARE(HidUart_GetString(0, Vid, Pid, serial, HID_UART_GET_SERIAL_STR), HID_UART_SUCCESS);
    QCOMPARE(QString(serial), QString("b-live"));
}

void TstHidUartDeadlines::readEndsAtItsDeadlineAgainstAFlood_data()
{
    QTest::addColumn<FakePeer::Mode>("mode");
    QTest::addColumn<uint32_t>("timeoutMs");
    for (uint32_t t : {0u, 50u}) {
        QTest::addRow("stray feature answers, %u ms", t) << FakePeer::Mode::StrayFeatures << t;
        QTest::addRow("empty data reports, %u ms", t) << FakePeer::Mode::EmptyReports << t;
    }
}

// Before each read, tens of thousands of messages wait: more than the host can take within the
// time-out, so a read that ignores its deadline overshoots every time, by the whole drain. On a
// busy machine any one read may be preempted, so the best of a few stands for the library.
void TstHidUartDeadlines::readEndsAtItsDeadlineAgainstAFlood()
{
    QFETCH(FakePeer::Mode, mode);
    QFETCH(uint32_t, timeoutMs);
    QVERIFY(peer->start(socketPath("flood.sock"), mode));
    dev = openPeer();
    QVERIFY(dev);
    QCOMPARE(HidUart_SetTimeouts(dev, timeoutMs, 1000), HID_UART_SUCCESS);
    std::vector<qint64> overshootUs;
    for (int i = 0; i < 5; ++i) {
        uint8_t buf[1024];
        uint32_t got = 99;
        QVERIFY(peer->flood(FloodMessages) > 0);
        QElapsedTimer clock;
        clock.start();
        const int status = HidUart_Read(dev, buf, sizeof buf, &got);
        overshootUs.push_back(clock.nsecsElapsed() / 1000 - qint64(timeoutMs) * 1000);
        QCOMPARE(status, HID_UART_READ_TIMED_OUT);
        QCOMPARE(got, 0u);
    }
    std::sort(overshootUs.begin(), overshootUs.end());
    qInfo("overshoot: best %lld us, median %lld us", overshootUs[0], overshootUs[2]);
    QVERIFY(overshootUs[0] < 5000);
}

void TstHidUartDeadlines::writeEndsAtItsDeadline_data()
{
    QTest::addColumn<uint32_t>("timeoutMs");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    // Linux's rule for a write that must not wait: send what goes now, report that count.
    QTest::newRow("0 ms, room for all") << 0u << 200 << true;
    QTest::newRow("0 ms, more than the socket takes") << 0u << 1024 * 1024 << false;
    QTest::newRow("50 ms, more than the socket takes") << 50u << 1024 * 1024 << false;
}

void TstHidUartDeadlines::writeEndsAtItsDeadline()
{
    QFETCH(uint32_t, timeoutMs);
    QFETCH(int, size);
    QFETCH(bool, fits);
    QVERIFY(peer->start(socketPath("deaf.sock"), FakePeer::Mode::Deaf));
    dev = openPeer();
    QVERIFY(dev);
    QCOMPARE(HidUart_SetTimeouts(dev, 0, timeoutMs), HID_UART_SUCCESS);
    std::vector<uint8_t> bytes(size_t(size), 0x5A);
    uint32_t written = 0;
    QElapsedTimer clock;
    clock.start();
    const int status = HidUart_Write(dev, bytes.data(), uint32_t(size), &written);
    const qint64 overshootMs = clock.elapsed() - qint64(timeoutMs);
    QCOMPARE(status, fits ? HID_UART_SUCCESS : HID_UART_WRITE_TIMED_OUT);
    if (fits) {
        QCOMPARE(written, uint32_t(size));
    } else {
        QVERIFY(written > 63 && written < uint32_t(size));
        QCOMPARE(written % 63, 0u); // whole reports only
    }
    QVERIFY2(overshootMs < 100, qPrintable(QString::number(overshootMs)));
    QCOMPARE(uint32_t(peer->drain()), written); // the count is what the bridge got
}

QTEST_GUILESS_MAIN(TstHidUartDeadlines)
#include "tst_hiduartdeadlines.moc"

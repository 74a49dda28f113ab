// Our HidUart library against the virtual bridge of lx5310-sim: enumeration, strings, open and
// configuration, purge, data in both directions, reads and writes beyond one report, bad
// arguments and a bridge that vanishes.
#include "hiduart.h"
#include "meterbytes.h"
#include "simprocess.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr uint16_t Vid = 0x10C4;
constexpr uint16_t Pid = 0xEA80;
using meterbytes::command;
using meterbytes::MeasurementSize;

QByteArray bytesOf(const uint8_t* p, uint32_t n)
{
    return QByteArray(reinterpret_cast<const char*>(p), int(n));
}
} // namespace

class TstHidUart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void init();
    void cleanup();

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
    void invalidHandlesAreRefused_data();
    void invalidHandlesAreRefused();
    void nullPointersAndZeroLengthsAreRefused();
    void probesAndSecondHostDoNotDisturbTheServedHost();
    void bridgeVanishing_data();
    void bridgeVanishing();
    void unplugFaultMidFrame();

private:
    SimProcess* startSim(const QStringList& args = {});
    HID_UART_DEVICE openFirst(uint32_t readTimeoutMs = 2000);
    QByteArray readExactly(uint32_t n);
    QByteArray readUntil(int total, uint32_t ask = 0);

    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;
    std::vector<std::unique_ptr<SimProcess>> sims;
    HID_UART_DEVICE dev = nullptr;
};

void TstHidUart::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    dir = tmp->filePath(QStringLiteral("virtual"));
    qputenv("HIDUART_VIRTUAL_DIR", dir.toLocal8Bit());
}

void TstHidUart::cleanup()
{
    if (dev)
        HidUart_Close(dev);
    dev = nullptr;
    for (const auto& sim : sims)
        QVERIFY2(sim->quit(), "a simulator did not end cleanly");
    sims.clear();
    tmp.reset();
}

SimProcess* TstHidUart::startSim(const QStringList& args)
{
    sims.push_back(std::make_unique<SimProcess>());
    if (!sims.back()->start(dir, args))
        return nullptr;
    return sims.back().get();
}

HID_UART_DEVICE TstHidUart::openFirst(uint32_t readTimeoutMs)
{
    uint32_t n = 0;
    if (HidUart_GetNumDevices(&n, Vid, Pid) != HID_UART_SUCCESS || n < 1)
        return nullptr;
    HID_UART_DEVICE d = nullptr;
    if (HidUart_Open(&d, 0, Vid, Pid) != HID_UART_SUCCESS)
        return nullptr;
    HidUart_SetUartConfig(d, 9600, HID_UART_EIGHT_DATA_BITS, HID_UART_NO_PARITY,
                          HID_UART_SHORT_STOP_BIT, HID_UART_NO_FLOW_CONTROL);
    HidUart_SetTimeouts(d, readTimeoutMs, 1000);
    // A round trip on the bridge's socket: once answered, the meter side runs at 9600 8N1, before
    // any command the test sends on the simulator's standard input.
    uint32_t baud = 0;
    uint8_t bits, parity, stop, flow;
    if (HidUart_GetUartConfig(d, &baud, &bits, &parity, &stop, &flow) != HID_UART_SUCCESS ||
        baud != 9600) {
        HidUart_Close(d);
        return nullptr;
    }
    return d;
}

QByteArray TstHidUart::readExactly(uint32_t n)
{
    std::vector<uint8_t> buf(n);
    uint32_t got = 0;
    const int status = HidUart_Read(dev, buf.data(), n, &got);
    if (status != HID_UART_SUCCESS)
        qInfo("read of %u bytes: status %d after %u bytes", n, status, got);
    return status == HID_UART_SUCCESS ? bytesOf(buf.data(), got) : QByteArray();
}

// Polls with reads of `ask` bytes (default: what is still missing) until `total` bytes came or
// five seconds passed. Each read must either deliver all it was asked for or time out.
QByteArray TstHidUart::readUntil(int total, uint32_t ask)
{
    QByteArray all;
    QDeadlineTimer deadline(5000);
    while (all.size() < total && !deadline.hasExpired()) {
        const uint32_t n = ask ? ask : uint32_t(total - all.size());
        std::vector<uint8_t> buf(n);
        uint32_t got = 0;
        const int status = HidUart_Read(dev, buf.data(), n, &got);
        if (got > n || (status != HID_UART_SUCCESS && status != HID_UART_READ_TIMED_OUT) ||
            (status == HID_UART_SUCCESS) != (got == n))
            return QByteArray("bad read");
        all += bytesOf(buf.data(), got);
        if (got == 0)
            QTest::qWait(5);
    }
    return all;
}

void TstHidUart::enumeratesBridgesInNameOrder()
{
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
    QCOMPARE(QString(path), QDir(dir).absoluteFilePath("a-meter.sock"));
    QCOMPARE(HidUart_GetString(1, Vid, Pid, serial, HID_UART_GET_SERIAL_STR), HID_UART_SUCCESS);
    QCOMPARE(QString(serial), QString("b-meter"));
    // Any vendor matches too; another product does not.
    QCOMPARE(HidUart_GetNumDevices(&n, 0, 0), HID_UART_SUCCESS);
    QVERIFY(n >= 2u);
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, 0x1234), HID_UART_SUCCESS);
    QCOMPARE(n, 0u);
}

void TstHidUart::stringsAreTerminatedAndIndexChecked()
{
    QVERIFY(startSim());
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    const QList<QPair<uint32_t, QString>> expected = {
        {HID_UART_GET_VID_STR, "10c4"},
        {HID_UART_GET_PID_STR, "ea80"},
        {HID_UART_GET_SERIAL_STR, "lx5310-sim"},
        {HID_UART_GET_PATH_STR, QDir(dir).absoluteFilePath("lx5310-sim.sock")}};
    for (const auto& e : expected) {
        char buf[HID_UART_PATH_STRLEN];
        std::memset(buf, 0x7F, sizeof buf); // no stray NUL to lean on
        QCOMPARE(HidUart_GetString(0, Vid, Pid, buf, e.first), HID_UART_SUCCESS);
        QVERIFY(std::memchr(buf, '\0', HID_UART_DEVICE_STRLEN) != nullptr);
        QCOMPARE(QString(buf), e.second);
    }
    for (uint32_t option : {HID_UART_GET_MANUFACTURER_STR, HID_UART_GET_PRODUCT_STR}) {
        char buf[HID_UART_DEVICE_STRLEN];
        std::memset(buf, 0x7F, sizeof buf);
        QCOMPARE(HidUart_GetString(0, Vid, Pid, buf, option), HID_UART_SUCCESS);
        QVERIFY(std::memchr(buf, '\0', sizeof buf) != nullptr);
        QVERIFY(std::strlen(buf) > 0);
    }
    char buf[HID_UART_DEVICE_STRLEN] = "untouched";
    QCOMPARE(HidUart_GetString(1, Vid, Pid, buf, HID_UART_GET_SERIAL_STR),
             HID_UART_DEVICE_NOT_FOUND);
    QCOMPARE(HidUart_GetString(0xFFFFFFFFu, Vid, Pid, buf, HID_UART_GET_SERIAL_STR),
             HID_UART_DEVICE_NOT_FOUND);
    QCOMPARE(HidUart_GetString(0, Vid, Pid, buf, 7), HID_UART_INVALID_PARAMETER);
    QCOMPARE(HidUart_GetString(0, Vid, Pid, nullptr, HID_UART_GET_SERIAL_STR),
             HID_UART_INVALID_PARAMETER);
    HID_UART_DEVICE d = nullptr;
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
    QVERIFY(sim->waitForLine("enable 1"));
    QVERIFY(sim->waitForLine("config 9600 3 0 0 0"));
    int opened = 0, enabled = 0;
    QCOMPARE(HidUart_IsOpened(dev, &opened), HID_UART_SUCCESS);
    QCOMPARE(opened, 1);
    QCOMPARE(HidUart_GetUartEnable(dev, &enabled), HID_UART_SUCCESS);
    QCOMPARE(enabled, 1);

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
    QVERIFY(sim->waitForLine("config 115200 2 2 1 1"));

    uint32_t rt = 0, wt = 0;
    QCOMPARE(HidUart_SetTimeouts(dev, 0, 500), HID_UART_SUCCESS);
    QCOMPARE(HidUart_GetTimeouts(dev, &rt, &wt), HID_UART_SUCCESS);
    QCOMPARE(rt, 0u);
    QCOMPARE(wt, 500u);
    uint8_t part = 0, version = 0;
    QCOMPARE(HidUart_GetPartNumber_T(dev, &part, &version), HID_UART_SUCCESS);
    QCOMPARE(int(part), 0x0A);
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
    QVERIFY(sim->waitForLine("purge 3"));
    QCOMPARE(HidUart_SetTimeouts(dev, 0, 1000), HID_UART_SUCCESS);
    uint8_t buf[256];
    uint32_t got = 99;
    QCOMPARE(HidUart_Read(dev, buf, sizeof buf, &got), HID_UART_READ_TIMED_OUT);
    QCOMPARE(got, 0u);
    // Transmit only, and nothing at all, are accepted too.
    QCOMPARE(HidUart_FlushBuffers(dev, 1, 0), HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("purge 1"));
    QCOMPARE(HidUart_FlushBuffers(dev, 0, 0), HID_UART_SUCCESS);
}

void TstHidUart::commandFramesReachTheMeterAndAnswersComeBack()
{
    SimProcess* sim = startSim({"--rate", "0", "--id", "LX5310 TEST"});
    QVERIFY(sim);
    dev = openFirst();
    QVERIFY(dev);
    QByteArray opening = command(0x58);
    QCOMPARE(opening, QByteArray::fromHex("abcd04580001d4"));
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(opening.data()),
                           uint32_t(opening.size()), &written),
             HID_UART_SUCCESS);
    QCOMPARE(written, uint32_t(opening.size()));
    QVERIFY(sim->waitForLine("rx 58"));
    const QByteArray id = meterbytes::frame(0x00, "LX5310 TEST");
    QCOMPARE(readExactly(uint32_t(id.size())), id);

    QByteArray hold = command(0x46);
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), uint32_t(hold.size()),
                           &written),
             HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("rx 46"));
    QVERIFY(sim->command("state"));
    QVERIFY(sim->indexOf("state function 1 range 1 hold 1 ") >= 0);
    QVERIFY(sim->command("burst 1"));
    const QByteArray m = readExactly(MeasurementSize);
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(m, &frames));
    QCOMPARE(frames.size(), 1);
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
    const QList<quint8> keys = {0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C,
                                0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x5A, 0x5A};
    for (int round = 0; round < 2; ++round) {
        for (quint8 k : keys)
            bytes += command(k);
    }
    QCOMPARE(bytes.size(), 200);
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(bytes.data()), 200, &written),
             HID_UART_SUCCESS);
    QCOMPARE(written, 200u);
    QStringList rx;
    for (int from = 0; rx.size() < 28 && sim->waitForLine("rx ", from);) {
        from = sim->indexOf("rx ", from);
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
    for (int size : chunks) {
        const QByteArray part = readExactly(uint32_t(size));
        QCOMPARE(part.size(), size);
        all += part;
    }
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(all, &frames));
    QCOMPARE(frames.size(), 20);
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
    QCOMPARE(HidUart_SetUartConfig(dev, 115200, 3, 0, 0, 0), HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("config 115200"));
    QVERIFY(sim->command("burst 5"));
    const QByteArray garbage = readUntil(60, 1024);
    QVERIFY(garbage.size() >= 60);
    QVERIFY(!garbage.contains(QByteArray("\xAB\xCD\x12\x02", 4)));

    QByteArray hold = command(0x46);
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), 7, &written),
             HID_UART_SUCCESS);
    // Back at the meter's setting, the next command arrives; the garbled one never did.
    QCOMPARE(HidUart_SetUartConfig(dev, 9600, 3, 0, 0, 0), HID_UART_SUCCESS);
    QByteArray ack = command(0x5A);
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(ack.data()), 7, &written),
             HID_UART_SUCCESS);
    QVERIFY(sim->waitForLine("rx 5A"));
    QCOMPARE(sim->indexOf("rx 46"), -1);
}

using DeviceCall = std::function<int(HID_UART_DEVICE)>;
Q_DECLARE_METATYPE(DeviceCall)

void TstHidUart::invalidHandlesAreRefused_data()
{
    QTest::addColumn<DeviceCall>("call");
    static uint8_t buf[64];
    static uint32_t count;
    static uint16_t u16a, u16b, u16c;
    static uint8_t u8a, u8b;
    static uint32_t u32a, u32b;
    static int flag;
    static char text[HID_UART_PATH_STRLEN];
    QTest::newRow("Close") << DeviceCall([](HID_UART_DEVICE d) { return HidUart_Close(d); });
    QTest::newRow("IsOpened") << DeviceCall([](HID_UART_DEVICE d) {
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

void TstHidUart::invalidHandlesAreRefused()
{
    QFETCH(DeviceCall, call);
    QVERIFY(startSim({"--rate", "0"}));
    HID_UART_DEVICE closed = openFirst();
    QVERIFY(closed);
    QCOMPARE(HidUart_Close(closed), HID_UART_SUCCESS);
    // Null, made up, and closed: none may be dereferenced.
    for (HID_UART_DEVICE bogus : {HID_UART_DEVICE(nullptr), HID_UART_DEVICE(uintptr_t(0x1234)),
                                  closed, HID_UART_DEVICE(&closed)})
        QCOMPARE(call(bogus), HID_UART_INVALID_HANDLE);
}

void TstHidUart::nullPointersAndZeroLengthsAreRefused()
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
    QCOMPARE(bytesOf(guid, 16), QByteArray::fromHex("b2551e4d6ff1cf1188cb001111000030"));
    // The device is still fine after all that.
    int opened = 0;
    QCOMPARE(HidUart_IsOpened(dev, &opened), HID_UART_SUCCESS);
    QCOMPARE(opened, 1);
}

void TstHidUart::probesAndSecondHostDoNotDisturbTheServedHost()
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
    QVERIFY(HidUart_Open(&second, 0, Vid, Pid) != HID_UART_SUCCESS);
    QVERIFY(!second);
    QVERIFY(sim->command("burst 3"));
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(readExactly(3 * MeasurementSize), &frames));
    QCOMPARE(frames.size(), 3);
}

void TstHidUart::bridgeVanishing_data()
{
    QTest::addColumn<bool>("killProcess");
    QTest::addColumn<bool>("duringRead");
    QTest::newRow("unplugged during a read") << false << true;
    QTest::newRow("process killed during a read") << true << true;
    QTest::newRow("unplugged, then a write") << false << false;
    QTest::newRow("process killed, then a write") << true << false;
}

void TstHidUart::bridgeVanishing()
{
    QFETCH(bool, killProcess);
    QFETCH(bool, duringRead);
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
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
        QCOMPARE(got, killProcess ? 0u : uint32_t(MeasurementSize / 2)); // the half frame
    }
    QByteArray hold = command(0x46);
    uint32_t written = 0;
    // The first write after the hang-up may still land in the socket buffer; the next cannot.
    int status = HID_UART_SUCCESS;
    for (int i = 0; i < 3 && status == HID_UART_SUCCESS; ++i)
        status = HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), 7, &written);
    QCOMPARE(status, HID_UART_DEVICE_IO_FAILED);
    uint8_t more[8];
    QCOMPARE(HidUart_Read(dev, more, sizeof more, &got), HID_UART_DEVICE_IO_FAILED);
    QCOMPARE(HidUart_Close(dev), HID_UART_SUCCESS);
    dev = nullptr;
    // Killed, the sim leaves its socket file behind: stale, so no longer listed.
    uint32_t n = 99;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 0u);
    QCOMPARE(QFile::exists(sim->socketPath()), killProcess);
}

void TstHidUart::unplugFaultMidFrame()
{
    SimProcess* sim = startSim({"--rate", "50", "--fault", "unplug:2"});
    QVERIFY(sim);
    dev = openFirst(10000);
    QVERIFY(dev);
    std::vector<uint8_t> buf(1000);
    uint32_t got = 0;
    QCOMPARE(HidUart_Read(dev, buf.data(), 1000, &got), HID_UART_DEVICE_IO_FAILED);
    QVERIFY(sim->waitForLine("unplugged"));
    QCOMPARE(got, uint32_t(2 * MeasurementSize + MeasurementSize / 2));
    QList<QByteArray> frames;
    QVERIFY(meterbytes::split(bytesOf(buf.data(), 2 * MeasurementSize), &frames));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(HidUart_Close(dev), HID_UART_SUCCESS);
    dev = nullptr;
    QVERIFY(!QFile::exists(sim->socketPath()));
}

QTEST_GUILESS_MAIN(TstHidUart)
#include "tst_hiduart.moc"

// SPDX-License-Identifier: MIT
// The whole link with nothing faked: CP2110 loads our bridge library by path, the library
// reaches the lx5310-sim process over its virtual bridge, and LX5310 decodes what arrives.
#include "cp2110.h"
#include "dmmdata.h"
#include "lx5310.h"
#include "rangeitem.h"
#include "simprocess.h"
#include "testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The hold command byte. The simulator logs a received command as "rx" plus its hex value, which
// is why commandReachesMeterAndShows waits for "rx 46".
constexpr quint8 CmdHold = 0x46;
// A payload of one zero byte, used with the hold command.
const QByteArray PayloadNone(1, '\0');

struct Reading
{
    QString function;
    QString valueText;
    bool hold;
};

// Keeps what each display() carried and releases the record, as its receiver must.
struct ReadingRecorder
{
    explicit ReadingRecorder(LX5310* dmm)
    {
        // The receiver owns each DmmData and deletes it after copying the fields. A record without
        // an item gives an empty function.
        QObject::connect(dmm, &Dmm::display, [this](DmmData* data) {
            readings.append({data->item() ? data->item()->function : QString(), data->valueText(),
                             data->isHold()});
            delete data;
        });
    }
    QList<Reading> readings;
};

// Records the order of the binding's lifecycle signals.
struct SignalOrder
{
    explicit SignalOrder(CP2110* dev)
    {
        QObject::connect(dev, &SerialDev::closed, [this] { names << "closed"; });
        QObject::connect(dev, &CP2110::usbRemoved, [this] { names << "usbRemoved"; });
    }
    QStringList names;
};

} // namespace

class TstE2eLink : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimProcess> sim;

    // Replaces any running simulator with a new one in the test folder, at rate 10 and with a
    // fixed id, adding `args` after those options. The result tells whether the process started.
    bool startSim(const QStringList& args = {})
    {
        sim.reset(new SimProcess);
        return sim->start(dir->path(), QStringList{"--rate", "10", "--id", "LX5310 e2e"} + args);
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(dir->path()));
        QVERIFY(startSim());
    }

    void cleanup()
    {
        // The simulator is stopped before its socket folder is removed.
        sim.reset();
        dir.reset();
    }

    void readingsAndDeviceIdArrive()
    {
        // The real bridge library finds exactly one device, and its path is the simulator's
        // socket.
        CP2110 dev(QStringLiteral(LX_BRIDGE_LIBRARY));
        QCOMPARE(dev.devices().size(), 1);
        QCOMPARE(dev.devices().first().path, sim->socketPath());
        LX5310 dmm(&dev);
        dmm.setSampleRate(0); // every frame becomes a record
        ReadingRecorder recorder(&dmm);
        QSignalSpy deviceId(&dmm, &LX5310::sigDeviceID);

        // Only log lines written after open() count, so lines from earlier tests or startup cannot
        // satisfy the waits.
        const int from = sim->lines().size();
        QVERIFY(dev.open());
        QVERIFY(sim->waitForLine("config 9600 3 0 0 0", from));
        QVERIFY(sim->waitForLine("purge 3", from));
        QVERIFY(sim->waitForLine("rx 58", from)); // the driver's opening frame
        // The id string passed to the simulator comes back through sigDeviceID, showing the
        // request and reply crossed the whole link.
        QTRY_COMPARE(deviceId.count(), 1);
        QCOMPARE(deviceId.at(0).at(0).toString(), QStringLiteral("LX5310 e2e"));
        QTRY_VERIFY(recorder.readings.size() >= 3);
        // Every recorded reading is in function "DC" and has a value text.
        for (const Reading& r : recorder.readings) {
            QCOMPARE(r.function, QStringLiteral("DC"));
            QVERIFY(!r.valueText.isEmpty());
        }
        dev.close();
    }

    void commandReachesMeterAndShows()
    {
        CP2110 dev(QStringLiteral(LX_BRIDGE_LIBRARY));
        LX5310 dmm(&dev);
        dmm.setSampleRate(0);
        ReadingRecorder recorder(&dmm);
        QVERIFY(dev.open());
        QTRY_VERIFY(!recorder.readings.isEmpty());
        // A reading taken before the command must not show hold yet, so a later hold reading can
        // only come from the command.
        QVERIFY(!recorder.readings.last().hold);

        const int from = sim->lines().size();
        // sendCommand() builds the frame and writes it through the bridge; the simulator's "rx 46"
        // log line confirms it arrived.
        QVERIFY(dmm.sendCommand(CmdHold, PayloadNone));
        QVERIFY(sim->waitForLine("rx 46", from));
        QTRY_VERIFY(!recorder.readings.isEmpty() && recorder.readings.last().hold);
        dev.close();
    }

    void unplugClosesThenReportsAndReplugReopens()
    {
        CP2110 dev(QStringLiteral(LX_BRIDGE_LIBRARY));
        LX5310 dmm(&dev);
        dmm.setSampleRate(0);
        ReadingRecorder recorder(&dmm);
        SignalOrder order(&dev);
        QVERIFY(dev.open());
        QTRY_VERIFY(!recorder.readings.isEmpty());

        QVERIFY(sim->command("unplug")); // half a frame, then the socket vanishes
        QTRY_COMPARE(order.names, QStringList({"closed", "usbRemoved"}));
        QVERIFY(!dev.isOpened());
        // While closed, write() returns 3 instead of sending the frame.
        QCOMPARE(dev.write(LX5310::buildFrame(CmdHold, PayloadNone)), 3);

        QSignalSpy refreshed(&dev, &CP2110::usbRefreshed);
        QVERIFY(sim->command("plug"));
        // The device count in the last refresh must be 1 again before the device is reopened.
        QTRY_VERIFY(!refreshed.isEmpty() && refreshed.last().at(0).toInt() == 1);
        const int before = recorder.readings.size();
        QVERIFY(dev.open());
        QTRY_VERIFY(recorder.readings.size() > before);
        dev.close();
    }

    void killedMeterClosesTheLink()
    {
        CP2110 dev(QStringLiteral(LX_BRIDGE_LIBRARY));
        LX5310 dmm(&dev);
        dmm.setSampleRate(0);
        ReadingRecorder recorder(&dmm);
        SignalOrder order(&dev);
        QVERIFY(dev.open());
        QTRY_VERIFY(!recorder.readings.isEmpty());
        // The killed process leaves its socket file, so only the watcher's probe can tell that the
        // meter is gone.
        sim->kill(); // leaves its socket file behind
        QTRY_COMPARE(order.names, QStringList({"closed", "usbRemoved"}));
        QVERIFY(!dev.isOpened());

        // The restarted simulator takes the same socket name; the device list must show it again
        // before open() succeeds.
        QVERIFY(startSim()); // a new meter takes the same name
        QTRY_COMPARE(dev.devices().size(), 1);
        QVERIFY(dev.open());
        QTRY_VERIFY(dev.isOpened());
        dev.close();
    }
};

QTEST_GUILESS_MAIN(TstE2eLink)
#include "tst_e2elink.moc"

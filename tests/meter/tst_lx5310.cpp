// SPDX-License-Identifier: MIT
#include "cmditem.h"
#include "dmmdata.h"
#include "lx5310.h"
#include "meterframes.h"
#include "streamdev.h"
#include "testsupport.h"

#include <QAbstractEventDispatcher>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

using namespace meterframes;

namespace {
// Laid out as every frame here: sync AB CD, a length byte counting code, payload and the two sum
// bytes, the code 0x58, the payload 00, then the 16-bit sum of all bytes before it, high byte
// first: 0xAB + 0xCD + 0x04 + 0x58 + 0x00 = 0x01D4.
const QByteArray OpenFrame = hex("ABCD04580001D4");
const QByteArray AnswerFrame = hex("ABCD045A0001D6");
// The one zero byte that each command sends as its payload.
const QByteArray PayloadNone(1, '\0');

// Asks the thread's event dispatcher which timers the object holds, so the tests see the real
// timers and not just what sampleTimerId reports.
QList<QAbstractEventDispatcher::TimerInfo> timersOf(QObject* object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}

// Only methods declared in this meta object, from methodOffset on, each as "signature parameter
// names"; a method that is not public adds an extra line, so an expected list no longer matches.
QStringList methodSignatures(const QMetaObject& meta)
{
    QStringList list;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.access() != QMetaMethod::Public)
            list << QStringLiteral("not public: ") + QString::fromLatin1(method.methodSignature());
        list << QString::fromLatin1(method.methodSignature()) + ' ' +
                    QString::fromLatin1(method.parameterNames().join(','));
    }
    return list;
}
} // namespace

class TstLX5310 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void commands_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("wire");
        // Name, hex code and expected frame, in the order commands() lists them: "R Value" (0x51)
        // comes before "ExitDQR" (0x50), so the index follows the list, not the code.
        const char* rows[][3] = {
            {"Hold", "46", "ABCD04460001C2"},         {"Back Light", "47", "ABCD04470001C3"},
            {"Select", "48", "ABCD04480001C4"},       {"Manual Range", "49", "ABCD04490001C5"},
            {"Auto Range", "4A", "ABCD044A0001C6"},   {"Max/Min", "4B", "ABCD044B0001C7"},
            {"Exit Max/Min", "4C", "ABCD044C0001C8"}, {"Rel", "4D", "ABCD044D0001C9"},
            {"D Value", "4E", "ABCD044E0001CA"},      {"Q Value", "4F", "ABCD044F0001CB"},
            {"R Value", "51", "ABCD04510001CD"},      {"ExitDQR", "50", "ABCD04500001CC"},
        };
        int index = 0;
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << index++ << QString::fromLatin1(row[0])
                                  << QByteArray(row[1]).toInt(nullptr, 16) << hex(row[2]);
        }
    }

    void commands()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QByteArray, wire);
        StreamDev dev;
        LX5310 meter(&dev);
        const QList<CmdItem*> list = meter.commands();
        QCOMPARE(list.size(), 12);
        QCOMPARE(list.at(index)->name, name);
        QCOMPARE(int(list.at(index)->code), code);
        // E.g. for Hold: 0xAB + 0xCD + 0x04 + 0x46 + 0x00 = 0x01C2, the last two bytes of the
        // frame.
        QCOMPARE(LX5310::buildFrame(uint8_t(code), PayloadNone), wire);

        QVERIFY(meter.sendCommand(list.at(index)->code, PayloadNone));
        QCOMPARE(dev.writes, QList<QByteArray>{wire});
        dev.writeStatus = 3; // the bridge is not open
        QVERIFY(!meter.sendCommand(list.at(index)->code, PayloadNone));
        // The failed write was still attempted, so the device's write list grows to two while
        // sendCommand returns false.
        QCOMPARE(dev.writes.size(), 2);
    }

    void framesTheDriverSendsItself()
    {
        QCOMPARE(LX5310::buildFrame(LX5310::CmdOpen, PayloadNone), OpenFrame);
        QCOMPARE(LX5310::buildFrame(LX5310::CmdAcknowledge, PayloadNone), AnswerFrame);
        // An empty payload gives length 03 and the sum 0x01C1; the payload FF FF 01 gives length
        // 06 and the sum 0x03C3, two bytes wide because it passes 0xFF.
        QCOMPARE(LX5310::buildFrame(0x46, QByteArray()), hex("ABCD034601C1"));
        QCOMPARE(LX5310::buildFrame(0x46, hex("FFFF01")), hex("ABCD0646FFFF0103C3"));
        LX5310 meter(nullptr);
        QVERIFY(!meter.sendCommand(0x46, PayloadNone)); // no device to write to
    }

    // The device opens: 0x58 is on the wire and the sample timer runs before the driver says so.
    void openingSequence()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        // The rate is set before open, so opening starts a 250 ms timer.
        meter.setSampleRate(250);
        QList<QByteArray> writtenAtOpened;
        int timerAtOpened = 0;
        int opened = 0;
        connect(&meter, &Dmm::opened, this, [&] {
            ++opened;
            writtenAtOpened = dev.writes;
            timerAtOpened = meter.sampleTimerId();
        });
        QSignalSpy closed(&meter, &Dmm::closed);

        QVERIFY(meter.open());
        QCOMPARE(opened, 1);
        QCOMPARE(writtenAtOpened, QList<QByteArray>{OpenFrame});
        QVERIFY(timerAtOpened != 0);
        QVERIFY(!meter.open()); // already open: not reopened
        QCOMPARE(opened, 1);
        QCOMPARE(dev.writes.size(), 1);

        meter.close();
        QCOMPARE(closed.count(), 1);
        // Closing the driver closes its device too.
        QVERIFY(!dev.isOpened());
        meter.close(); // closed already: nothing
        QCOMPARE(closed.count(), 1);
    }

    void identification_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("id");
        QTest::newRow("ABC") << QByteArray("ABC") << "ABC";
        // The text ends at the first zero byte, is decoded as UTF-8, and may use the whole 124
        // payload bytes.
        QTest::newRow("zero byte ends") << QByteArray("AB\0C", 4) << "AB";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("utf-8") << QByteArray("LX5310 \xC2\xB5V")
                               << QStringLiteral("LX5310 \u00B5V");
        QTest::newRow("longest") << QByteArray(124, 'x') << QString(124, 'x');
    }

    // Answered with 0x5A, then passed on; the text never runs into the sum.
    void identification()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, id);
        StreamDev dev;
        LX5310 meter(&dev);
        QList<QByteArray> writtenAtSignal;
        QStringList ids;
        connect(&meter, &LX5310::sigDeviceID, this, [&](const QString& text) {
            ids << text;
            writtenAtSignal = dev.writes;
        });
        const QByteArray f = meterframes::identification(payload);
        // Only "ABC" is checked byte for byte: type 00, the three letters, then the sum 0xAB +
        // 0xCD + 0x06 + 0x00 + 0x41 + 0x42 + 0x43 = 0x0244.
        if (payload == "ABC")
            QCOMPARE(f, hex("ABCD0600414243") + hex("0244"));
        dev.feed(f);
        QCOMPARE(ids, QStringList{id});
        // The answer frame is already written when the ID signal is emitted.
        QCOMPARE(writtenAtSignal, QList<QByteArray>{AnswerFrame});
    }

    void sampleTimerStartsRestartsStops()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        meter.setSampleRate(40);
        // A rate set before the device opens starts no timer; an id of 0 means no timer.
        QCOMPARE(meter.sampleTimerId(), 0);
        QVERIFY(timersOf(&meter).isEmpty());

        // Opening from the device side also runs the driver's open handling: a timer at the set
        // interval starts and the open frame is written, as the two OpenFrames below show.
        dev.open();
        QCOMPARE(timersOf(&meter).size(), 1);
        QCOMPARE(timersOf(&meter).first().timerId, meter.sampleTimerId());
        QCOMPARE(timersOf(&meter).first().interval, 40);
        QCOMPARE(timersOf(&meter).first().timerType, Qt::CoarseTimer);

        // The ticks reopen the gate: measurements keep becoming records.
        QTRY_VERIFY_WITH_TIMEOUT((dev.feed(dc()), records.size() >= 3), 5000);

        meter.setSampleRate(70); // while connected: restarted at once
        QCOMPARE(timersOf(&meter).size(), 1);
        QCOMPARE(timersOf(&meter).first().timerId, meter.sampleTimerId());
        QCOMPARE(timersOf(&meter).first().interval, 70);

        dev.close();
        QCOMPARE(meter.sampleTimerId(), 0);
        QVERIFY(timersOf(&meter).isEmpty());
        // A second close does nothing and leaves no timer.
        dev.close();
        QCOMPARE(meter.sampleTimerId(), 0);

        meter.setSampleRate(90); // while closed: kept for the next open
        QVERIFY(timersOf(&meter).isEmpty());
        QCOMPARE(meter.sampleRate(), 90);
        dev.open();
        QCOMPARE(timersOf(&meter).size(), 1);
        QCOMPARE(timersOf(&meter).first().interval, 90);
        // One open frame for each of the two opens.
        QCOMPARE(dev.writes, (QList<QByteArray>{OpenFrame, OpenFrame}));
        dev.close();
        QVERIFY(timersOf(&meter).isEmpty());
    }

    void nonPositiveRateRunsNoTimer_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("0, first start") << 0;
        QTest::newRow("negative") << -5;
    }

    // No zero-interval timer spinning the GUI thread: each read counts as following a tick.
    void nonPositiveRateRunsNoTimer()
    {
        QFETCH(int, rate);
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        meter.setSampleRate(rate);
        dev.feed(dc()); // not connected yet: the first one passes, as always
        dev.feed(dc());
        // Of two frames fed before connecting, only one becomes a record.
        QCOMPARE(records.size(), 1);

        dev.open();
        QCOMPARE(meter.sampleTimerId(), 0);
        QVERIFY(timersOf(&meter).isEmpty());
        // With no timer, three frames in one read give one record, and the next read gives one
        // more: one record per read.
        dev.feed(dc() + dc() + dc());
        QCOMPARE(records.size(), 2);
        dev.feed(dc() + dc());
        QCOMPARE(records.size(), 3);

        meter.setSampleRate(60); // a real rate while connected starts the timer ...
        QCOMPARE(timersOf(&meter).size(), 1);
        QCOMPARE(timersOf(&meter).first().interval, 60);
        meter.setSampleRate(rate); // ... and going back stops it
        QVERIFY(timersOf(&meter).isEmpty());
        QCOMPARE(meter.sampleTimerId(), 0);

        dev.close();
        // After the close, fed frames become no records.
        dev.feed(dc());
        dev.feed(dc());
        QCOMPARE(records.size(), 3);
    }

    void optionValuesKept()
    {
        LX5310 meter(nullptr);
        // The rate defaults to 0; setting it with no device never starts a timer.
        QCOMPARE(meter.sampleRate(), 0);
        meter.setSamplePoints(5000);
        meter.setSkipRepeat(true);
        meter.setSampleRate(1000);
        QCOMPARE(meter.samplePoints(), 5000);
        QVERIFY(meter.skipRepeat());
        QCOMPARE(meter.sampleRate(), 1000);
        QCOMPARE(meter.sampleTimerId(), 0);
    }

    // Polls queued before a close find the device closed; the next connection works again, and a
    // frame cut by the close is completed after the reopen.
    void closeAndReopenWithQueuedReads()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        QSignalSpy opened(&meter, &Dmm::opened);
        QSignalSpy closed(&meter, &Dmm::closed);
        meter.setSampleRate(20);

        QVERIFY(meter.open());
        // Nine bytes of the frame arrive now, and the rest waits in the bridge for a poll to read
        // it.
        dev.feed(dc().left(9));
        dev.bridge = dc().mid(9);
        // Three readData polls are queued and only run in processEvents, after the close.
        for (int i = 0; i < 3; ++i)
            QVERIFY(QMetaObject::invokeMethod(&dev, "readData", Qt::QueuedConnection));
        meter.close();
        QCoreApplication::processEvents();
        // The polls ran against the closed device, read nothing from the bridge and made no
        // record.
        QVERIFY(dev.polls >= 3);
        QCOMPARE(records.size(), 0);
        QCOMPARE(dev.bridge.size(), dc().size() - 9);

        QVERIFY(meter.open());
        // After the reopen the timer's polls read the rest from the bridge and complete the nine
        // bytes kept from before the close, so the first record is exactly dc().
        QTRY_COMPARE_WITH_TIMEOUT(records.size(), 1, 5000);
        QCOMPARE(records.last().frame(), dc());
        dev.bridge = dc(true);
        QTRY_COMPARE_WITH_TIMEOUT(records.size(), 2, 5000);
        meter.close();
        QCOMPARE(opened.count(), 2);
        QCOMPARE(closed.count(), 2);
        QCOMPARE(dev.writes, (QList<QByteArray>{OpenFrame, OpenFrame}));
    }

    // A command, the pause in which about 190 bytes pile up in the bridge, the follow-up 0x5A,
    // then the pile in one read: nothing in it is lost.
    void burstAfterCommandPause()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        QStringList ids;
        connect(&meter, &LX5310::sigDeviceID, this, [&](const QString& id) { ids << id; });
        // A one-minute rate, so no tick falls inside the test; the first measurement after opening
        // still becomes a record.
        meter.setSampleRate(60000);
        dev.open();
        dev.feed(dc());
        QCOMPARE(records.size(), 1);

        QVERIFY(meter.sendCommand(0x46, PayloadNone));
        QVERIFY(meter.sendCommand(LX5310::CmdAcknowledge, PayloadNone));
        QByteArray burst;
        for (int i = 0; i < 8; ++i)
            burst += dc();
        burst += meterframes::identification("LX5310") + dc(true);
        QVERIFY(burst.size() >= 190);
        // Of the nine measurements in the burst just one more becomes a record; the three trailing
        // bytes stay pending for the next read.
        dev.feed(burst + dc().left(3));
        QCOMPARE(ids, QStringList{"LX5310"});
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.last().valueText(), QStringLiteral(" 11.23"));
        // The open frame, the Hold command, the acknowledge sent by hand, and the one written in
        // answer to the identification in the burst.
        QCOMPARE(dev.writes,
                 (QList<QByteArray>{OpenFrame, hex("ABCD04460001C2"), AnswerFrame, AnswerFrame}));
        dev.close();
    }

    // Other layers connect to these by signature string.
    void metaObjects()
    {
        QCOMPARE(Dmm::staticMetaObject.className(), "Dmm");
        // The names stand exactly as they are, slotSerialDevOpend included, because callers
        // connect by these strings.
        QCOMPARE(methodSignatures(Dmm::staticMetaObject),
                 (QStringList{"opened() ", "closed() ", "display(DmmData*) data",
                              "slotSerialDevOpend() ", "slotSerialDevClosed() ",
                              "slotSerialDevRead(QByteArray&) data"}));
        QCOMPARE(LX5310::staticMetaObject.className(), "LX5310");
        QCOMPARE(LX5310::staticMetaObject.superClass(), &Dmm::staticMetaObject);
        // LX5310 declares its own read, open and close slots in its meta object, besides its ID
        // signal.
        QCOMPARE(methodSignatures(LX5310::staticMetaObject),
                 (QStringList{"sigDeviceID(QString) ID", "slotSerialDevRead(QByteArray&) data",
                              "slotSerialDevOpend() ", "slotSerialDevClosed() "}));
    }
};

QTEST_GUILESS_MAIN(TstLX5310)
#include "tst_lx5310.moc"

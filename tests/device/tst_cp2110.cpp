// SPDX-License-Identifier: MIT
#include "cp2110.h"
#include "doublelibrary.h"
#include "hiduart.h"
#include "testsupport.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

namespace {

// Passed to addDevice in this order, so the double lists Serial0/Path0 at index 0 and
// Serial1/Path1 at index 1. The tests expect these indexes in HidUart_Open calls and handles.
const QString Serial0 = QStringLiteral("0001");
const QString Path0 = QStringLiteral("/dev/hidraw3");
const QString Serial1 = QStringLiteral("0002");
const QString Path1 = QStringLiteral("/dev/hidraw7");

// The exact calls a successful open of bridge 0 must make, in order, with the handle logged as h0.
// Tests compare a callsSince slice against this whole list, or only its first entry when the open
// itself fails.
const QStringList OpenCalls = {
    "HidUart_Open(0,0x10c4,0xea80)",
    "HidUart_SetUartConfig(h0,9600,3,0,0,0)",
    "HidUart_SetTimeouts(h0,0,500)",
    "HidUart_FlushBuffers(h0,1,1)",
};

// Counts read() emissions and keeps their bytes; read() passes a non-const reference, which
// QSignalSpy cannot hold.
struct ReadRecorder
{
    explicit ReadRecorder(CP2110* dev)
    {
        // The connection has no context object, so it lasts as long as dev. Each emission appends
        // one chunk, which lets tests check both the count and the contents.
        QObject::connect(dev, &SerialDev::read, [this](QByteArray& data) { chunks << data; });
    }
    QList<QByteArray> chunks;
};

// Records the order in which the binding's lifecycle signals arrive.
struct SignalOrder
{
    explicit SignalOrder(CP2110* dev)
    {
        QObject::connect(dev, &SerialDev::opened, [this] { names << "opened"; });
        QObject::connect(dev, &SerialDev::closed, [this] { names << "closed"; });
        QObject::connect(dev, &CP2110::usbRemoved, [this] { names << "usbRemoved"; });
        // The count is folded into the name, e.g. "usbRefreshed(2)", so a single list comparison
        // checks order, presence and the count together.
        QObject::connect(dev, &CP2110::usbRefreshed,
                         [this](int n) { names << QStringLiteral("usbRefreshed(%1)").arg(n); });
    }
    QStringList names;
};

} // namespace

class TstCP2110 : public QObject
{
    Q_OBJECT
private:
    // Loaded once for the whole test object from the file the device loads by default, so the
    // device's calls land in the log this object reads.
    DoubleLibrary bridge{QStringLiteral(HIDUARTDOUBLE_PATH)};
    QTemporaryDir virtualDir;

    // Constructing a CP2110 already talks to the library: enumerationQueriesEachIndexInOrder sees
    // the enumeration calls logged right after this returns.
    std::unique_ptr<CP2110> makeDevice(const QString& path = QStringLiteral(HIDUARTDOUBLE_PATH))
    {
        return std::unique_ptr<CP2110>(new CP2110(path));
    }
    void addTwoBridges()
    {
        bridge.addDevice(qPrintable(Serial0), qPrintable(Path0));
        bridge.addDevice(qPrintable(Serial1), qPrintable(Path1));
    }

private slots:
    void initTestCase()
    {
        // The environment variable is set before any device is made, so every device in the run
        // sees it. QVERIFY2 prints the double's path if it did not load.
        testsupport::failOnQtWarnings();
        QVERIFY(virtualDir.isValid());
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(virtualDir.path()));
        QVERIFY2(bridge.isLoaded(), qPrintable(bridge.path()));
    }

    // Clears the double's devices, injected failures and log before each test, so nothing from an
    // earlier test carries over.
    void init() { bridge.reset(); }

    void metaObjectOrder()
    {
        const QMetaObject& mo = CP2110::staticMetaObject;
        QStringList methods;
        // Starting at methodOffset skips what SerialDev declares, so only CP2110's own signals,
        // slots and invokables are listed, in declaration order.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            methods << QString::fromLatin1(mo.method(i).methodSignature());
        QCOMPARE(methods, QStringList({"usbRefreshed(int)", "usbRemoved()", "usbArrival()",
                                       "openFailed(int)", "slotUsbRemoved()", "slotUsbArrival()",
                                       "readData()"}));
        // readData is invokable but not a slot, so its type must be Method.
        QCOMPARE(mo.method(mo.indexOfMethod("readData()")).methodType(), QMetaMethod::Method);
        QCOMPARE(mo.className(), "CP2110");
        QCOMPARE(mo.superClass(), &SerialDev::staticMetaObject);
        // The first own method is usbRefreshed, whose single parameter must keep the name usbcnt.
        QCOMPARE(mo.method(mo.methodOffset()).parameterNames(), QList<QByteArray>{"usbcnt"});
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            QCOMPARE(mo.method(i).access(), QMetaMethod::Public);
    }

    void enumerationQueriesEachIndexInOrder()
    {
        addTwoBridges();
        auto dev = makeDevice();
        // For each index, 0 before 1, the binding asks for the count first and then two strings
        // per index.
        QCOMPARE(bridge.callLog(), QStringList({
                                       "HidUart_GetNumDevices(0x10c4,0xea80)",
                                       "HidUart_GetString(0,0x10c4,0xea80,4)",
                                       "HidUart_GetString(0,0x10c4,0xea80,3)",
                                       "HidUart_GetString(1,0x10c4,0xea80,4)",
                                       "HidUart_GetString(1,0x10c4,0xea80,3)",
                                   }));
        const QList<HidUartDevice> list = dev->devices();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].deviceNum, 0u);
        QCOMPARE(list[0].serial, Serial0);
        QCOMPARE(list[0].path, Path0);
        QCOMPARE(list[1].deviceNum, 1u);
        QCOMPARE(list[1].serial, Serial1);
        QCOMPARE(list[1].path, Path1);
        for (const HidUartDevice& d : list) {
            QCOMPARE(d.vid, quint16(0x10C4));
            QCOMPARE(d.pid, quint16(0xEA80));
        }
    }

    void enumerateEmitsCountAndIsRefusedWhileOpen()
    {
        addTwoBridges();
        auto dev = makeDevice();
        QSignalSpy refreshed(dev.get(), &CP2110::usbRefreshed);
        // While closed, enumeration succeeds and reports the count, here 2. While open, it returns
        // false, emits nothing, makes no library call and keeps the earlier list of 2.
        QVERIFY(dev->enumerateDevices());
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.at(0).at(0).toInt(), 2);
        QVERIFY(dev->open());
        const int mark = bridge.callLog().size();
        QVERIFY(!dev->enumerateDevices());
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(dev->devices().size(), 2);
        QCOMPARE(bridge.callsSince(mark), QStringList());
        dev->close();
    }

    void noBridgeEmitsZero()
    {
        auto dev = makeDevice();
        QSignalSpy refreshed(dev.get(), &CP2110::usbRefreshed);
        // With no bridge, enumeration still succeeds and emits 0. The later open fails without
        // ever calling HidUart_Open.
        QVERIFY(dev->enumerateDevices());
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.at(0).at(0).toInt(), 0);
        QVERIFY(!dev->open());
        QCOMPARE(bridge.callLog().filter("HidUart_Open"), QStringList());
    }

    void failedCountLeavesListEmptyWithoutSignal()
    {
        addTwoBridges();
        auto dev = makeDevice();
        QCOMPARE(dev->devices().size(), 2);
        // A failing count makes enumerateDevices return false and empties the list that held 2,
        // without usbRefreshed. With nothing listed, open fails.
        bridge.failCall("HidUart_GetNumDevices", HID_UART_DEVICE_NOT_FOUND);
        QSignalSpy refreshed(dev.get(), &CP2110::usbRefreshed);
        QVERIFY(!dev->enumerateDevices());
        QCOMPARE(refreshed.count(), 0);
        QVERIFY(dev->devices().isEmpty());
        QVERIFY(!dev->open());
    }

    void bridgeWithEmptyStringLeftOut_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("path");
        QTest::newRow("no serial") << QString() << Path0;
        QTest::newRow("no path") << Serial0 << QString();
        QTest::newRow("neither") << QString() << QString();
    }
    void bridgeWithEmptyStringLeftOut()
    {
        QFETCH(QString, serial);
        QFETCH(QString, path);
        // The first entry lacks a serial, a path or both and is dropped. The survivor is listed
        // alone but still opened by the library's index 1, not by its list position 0.
        bridge.addDevice(qPrintable(serial), qPrintable(path));
        bridge.addDevice(qPrintable(Serial1), qPrintable(Path1));
        auto dev = makeDevice();
        const QList<HidUartDevice> list = dev->devices();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].deviceNum, 1u); // keeps the library's index
        QCOMPARE(list[0].path, Path1);
        QVERIFY(dev->open());
        QVERIFY(bridge.callLog().contains("HidUart_Open(1,0x10c4,0xea80)"));
        QCOMPARE(dev->openedPath(), Path1);
        dev->close();
    }

    void unterminatedStringsStayInsideTheirBuffers()
    {
        bridge.addDevice("x", "y");
        // The double fills both strings without a terminator. The expected lengths, 260 and 512
        // characters, are where the binding must stop reading each buffer.
        bridge.setUnterminatedStrings(1);
        auto dev = makeDevice(); // ASan reports any read past either buffer
        const QList<HidUartDevice> list = dev->devices();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].serial, QString(260, QLatin1Char('U')));
        QCOMPARE(list[0].path, QString(512, QLatin1Char('U')));
    }

    void openUsesFirstBridgeAndConfiguresIt()
    {
        addTwoBridges();
        auto dev = makeDevice();
        SignalOrder order(dev.get());
        const int mark = bridge.callLog().size();
        QVERIFY(dev->open());
        // With no serial number set, open takes bridge 0 and issues OpenCalls in order. It emits
        // only opened, and close clears openedPath back to an empty string.
        QCOMPARE(bridge.callsSince(mark), OpenCalls);
        QVERIFY(dev->isOpened());
        QCOMPARE(dev->openedPath(), Path0);
        QCOMPARE(order.names, QStringList({"opened"}));
        dev->close();
        QCOMPARE(dev->openedPath(), QString());
    }

    void openOnOpenDeviceDoesNotReconfigure()
    {
        addTwoBridges();
        auto dev = makeDevice();
        QVERIFY(dev->open());
        QSignalSpy opened(dev.get(), &SerialDev::opened);
        const int mark = bridge.callLog().size();
        // A second open returns false without any library call or opened signal, and the device
        // stays open.
        QVERIFY(!dev->open());
        QCOMPARE(bridge.callsSince(mark), QStringList());
        QCOMPARE(opened.count(), 0);
        QVERIFY(dev->isOpened());
        dev->close();
    }

    void failedOpenStaysClosedAndCanRetry_data()
    {
        QTest::addColumn<int>("openStatus");
        QTest::addColumn<bool>("nullHandle");
        QTest::newRow("bridge vanished") << int(HID_UART_DEVICE_NOT_FOUND) << false;
        QTest::newRow("access denied") << int(HID_UART_DEVICE_ACCESS_ERROR) << false;
        // With status 0 and a null handle, open must still count as failed, and lastOpenStatus
        // then reports HID_UART_INVALID_HANDLE instead of 0.
        QTest::newRow("null handle") << 0 << true;
    }
    void failedOpenStaysClosedAndCanRetry()
    {
        QFETCH(int, openStatus);
        QFETCH(bool, nullHandle);
        addTwoBridges();
        auto dev = makeDevice();
        bridge.failCall("HidUart_Open", openStatus);
        bridge.setOpenNullHandle(nullHandle);
        SignalOrder order(dev.get());
        const int mark = bridge.callLog().size();
        QVERIFY(!dev->open());
        QVERIFY(!dev->isOpened());
        QCOMPARE(order.names, QStringList());
        // Only HidUart_Open is logged, so no configuration call follows a failed open. A write
        // while closed returns 3 without reaching the library.
        QCOMPARE(bridge.callsSince(mark), QStringList({OpenCalls.first()}));
        QCOMPARE(dev->write("x"), 3);
        QCOMPARE(dev->lastOpenStatus(), nullHandle ? int(HID_UART_INVALID_HANDLE) : openStatus);

        // Clearing both injected faults lets the same object open again, and lastOpenStatus moves
        // to HID_UART_SUCCESS.
        bridge.failCall("HidUart_Open", 0);
        bridge.setOpenNullHandle(0);
        QVERIFY(dev->open());
        QCOMPARE(dev->lastOpenStatus(), int(HID_UART_SUCCESS));
        dev->close();
    }

    // A bridge that does not answer holds only the worker: this thread's events keep running,
    // and the open completes as opened() once the bridge answers.
    void backgroundOpenLeavesTheThreadFree()
    {
        addTwoBridges();
        auto dev = makeDevice();
        SignalOrder order(dev.get());
        // While held, the double's HidUart_Open blocks until holdOpen(0) is called, which keeps
        // the worker inside the open.
        bridge.holdOpen(1);
        QVERIFY(dev->openInBackground(Serial1));
        QVERIFY(dev->isOpening());
        QVERIFY(!dev->open());             // one open at a time
        QVERIFY(!dev->enumerateDevices()); // the worker's index must stay valid
        bool loopRan = false;
        // A zero-delay timer runs only if this thread's event loop turns. QTRY_VERIFY spins
        // events, so loopRan proves the blocked open does not hold the loop.
        QTimer::singleShot(0, [&loopRan] { loopRan = true; });
        QTRY_VERIFY(loopRan);
        QVERIFY(dev->isOpening());
        QCOMPARE(order.names, QStringList());
        bridge.holdOpen(0);
        QTRY_COMPARE(order.names, QStringList({"opened"}));
        QVERIFY(!dev->isOpening());
        QCOMPARE(dev->openedSerial(), Serial1);
        // Serial1 is index 1, so the worker configured handle h1, and it did so exactly once.
        QCOMPARE(bridge.callLog().filter("SetUartConfig(h1,9600").size(), 1);
        dev->close();
    }

    void backgroundOpenFailsOrIsCancelled_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("status");
        QTest::newRow("bridge refuses") << false << int(HID_UART_DEVICE_ACCESS_ERROR);
        QTest::newRow("closed while opening") << true << 0;
    }
    void backgroundOpenFailsOrIsCancelled()
    {
        QFETCH(bool, cancel);
        QFETCH(int, status);
        addTwoBridges();
        auto dev = makeDevice();
        // In the cancel row the status is 0, so the open itself would succeed. Closing while it is
        // held must then suppress both opened and openFailed.
        bridge.failCall("HidUart_Open", status);
        QSignalSpy failed(dev.get(), &CP2110::openFailed);
        QSignalSpy opened(dev.get(), &SerialDev::opened);
        bridge.holdOpen(1);
        QVERIFY(dev->openInBackground());
        if (cancel)
            dev->close();
        bridge.holdOpen(0);
        QTRY_VERIFY(!dev->isOpening());
        QCOMPARE(opened.count(), 0);
        QVERIFY(!dev->isOpened());
        QCOMPARE(failed.count(), cancel ? 0 : 1);
        if (!cancel)
            QCOMPARE(failed.first().first().toInt(), status);
        else // the handle the worker got is released
            QVERIFY(bridge.callLog().contains(QStringLiteral("HidUart_Close(h0)")));
        // The list is rebuilt after either outcome: 2 bridges. Clearing the fault lets a plain
        // open succeed afterwards.
        QCOMPARE(dev->devices().size(), 2); // listed again after the attempt
        bridge.failCall("HidUart_Open", 0);
        QVERIFY(dev->open());
        dev->close();
    }

    void destroyedWhileOpeningReleasesTheBridge()
    {
        addTwoBridges();
        auto dev = makeDevice();
        bridge.holdOpen(1);
        QVERIFY(dev->openInBackground());
        // Releases the held open about 20 ms later from another thread, while dev.reset() is
        // already tearing the device down on this one.
        std::thread release([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bridge.holdOpen(0);
        });
        dev.reset();
        release.join();
        // Checked after join. The handle the worker got during destruction ends as the final
        // logged call, HidUart_Close(h0).
        QCOMPARE(bridge.callLog().last(), QStringLiteral("HidUart_Close(h0)"));
    }

    void openTakesTheBridgeWithTheSerialNumber_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("openCall"); // empty: no bridge has it, nothing is opened
        QTest::addColumn<QString>("path");
        QTest::newRow("second") << Serial1 << "HidUart_Open(1,0x10c4,0xea80)" << Path1;
        QTest::newRow("first") << Serial0 << "HidUart_Open(0,0x10c4,0xea80)" << Path0;
        QTest::newRow("none set: the first")
            << QString() << "HidUart_Open(0,0x10c4,0xea80)" << Path0;
        // No bridge has this serial number, so open returns false, makes no HidUart_Open call,
        // leaves openedPath empty and records HID_UART_DEVICE_NOT_FOUND.
        QTest::newRow("unknown") << "no such bridge" << QString() << QString();
    }
    void openTakesTheBridgeWithTheSerialNumber()
    {
        QFETCH(QString, serial);
        QFETCH(QString, openCall);
        QFETCH(QString, path);
        addTwoBridges();
        auto dev = makeDevice();
        dev->setSerialNumber(serial);
        const int mark = bridge.callLog().size();
        // An empty openCall column means that open is expected to fail.
        QCOMPARE(dev->open(), !openCall.isEmpty());
        QCOMPARE(bridge.callsSince(mark).filter("HidUart_Open"),
                 openCall.isEmpty() ? QStringList() : QStringList{openCall});
        QCOMPARE(dev->openedPath(), path);
        QCOMPARE(dev->lastOpenStatus(),
                 openCall.isEmpty() ? int(HID_UART_DEVICE_NOT_FOUND) : int(HID_UART_SUCCESS));
        dev->close();
    }

    void failedConfigurationIsIgnored_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("config") << "HidUart_SetUartConfig";
        QTest::newRow("time-outs") << "HidUart_SetTimeouts";
        QTest::newRow("flush") << "HidUart_FlushBuffers";
    }
    void failedConfigurationIsIgnored()
    {
        QFETCH(QString, call);
        addTwoBridges();
        auto dev = makeDevice();
        // Whichever configuration step fails, open still returns true, and every later step in
        // OpenCalls still runs.
        bridge.failCall(qPrintable(call), HID_UART_DEVICE_IO_FAILED);
        const int mark = bridge.callLog().size();
        QVERIFY(dev->open());
        QCOMPARE(bridge.callsSince(mark), OpenCalls);
        dev->close();
    }

    void readDeliversOneChunk()
    {
        addTwoBridges();
        auto dev = makeDevice();
        ReadRecorder reads(dev.get());
        QVERIFY(dev->open());
        bridge.queueRead(QByteArray::fromHex("abcd0502"));
        const int mark = bridge.callLog().size();
        // One readData makes exactly one HidUart_Read into a 1024-byte buffer and emits the bytes
        // it got as one chunk.
        dev->readData();
        QCOMPARE(bridge.callsSince(mark), QStringList({"HidUart_Read(h0,1024)"}));
        QCOMPARE(reads.chunks, QList<QByteArray>({QByteArray::fromHex("abcd0502")}));
        QVERIFY(dev->isOpened()); // a short read times out: that is not a failure
        // The queue is now empty, so this read returns 0 bytes: no read() emission, and the device
        // stays open.
        dev->readData();
        QCOMPARE(reads.chunks.size(), 1); // nothing arrived: nothing emitted
        dev->close();
    }

    void readThreadPollsTheBridge()
    {
        addTwoBridges();
        auto dev = makeDevice();
        ReadRecorder reads(dev.get());
        QVERIFY(dev->open());
        bridge.queueRead("meter bytes");
        // No readData call is made here. The device's own polling picks the bytes up, and
        // QTRY_COMPARE spins events until the chunk arrives.
        QTRY_COMPARE(reads.chunks.size(), 1);
        QCOMPARE(reads.chunks.first(), QByteArray("meter bytes"));
        dev->close();
    }

    void largeReadComesInChunksOf1024()
    {
        addTwoBridges();
        auto dev = makeDevice();
        ReadRecorder reads(dev.get());
        QVERIFY(dev->open());
        QByteArray bytes;
        // 1500 bytes, cycling through 251 values so each chunk's position is checked. The first
        // readData takes 1024 bytes and the second takes the remaining 1500 − 1024 = 476.
        for (int i = 0; i < 1500; ++i)
            bytes.append(char(i % 251));
        bridge.queueRead(bytes);
        dev->readData();
        dev->readData();
        QCOMPARE(reads.chunks.size(), 2);
        QCOMPARE(reads.chunks[0], bytes.left(1024));
        QCOMPARE(reads.chunks[1], bytes.mid(1024));
        dev->close();
    }

    void moreBytesReportedThanAskedIsClamped()
    {
        addTwoBridges();
        auto dev = makeDevice();
        ReadRecorder reads(dev.get());
        QVERIFY(dev->open());
        const QByteArray bytes(1024, 'q');
        bridge.queueRead(bytes);
        // The double adds 100000 to the reported count, giving 1024 + 100000 = 101024. The emitted
        // chunk must still be exactly the 1024 bytes in the buffer.
        bridge.setReadOverreport(100000);
        dev->readData(); // the library claims 101024 bytes in a 1024-byte buffer
        QCOMPARE(reads.chunks.size(), 1);
        QCOMPARE(reads.chunks[0], bytes);
        dev->close();
    }

    void readsAfterCloseDoNotTouchTheLibrary()
    {
        addTwoBridges();
        auto dev = makeDevice();
        ReadRecorder reads(dev.get());
        QVERIFY(dev->open());
        // Gives the polling thread time to queue readData calls that the event loop has not run
        // before close.
        QThread::msleep(100); // let the thread queue polls the event loop has not run yet
        dev->close();
        QCOMPARE(bridge.callLog().last(), QStringLiteral("HidUart_Close(h0)"));
        const int mark = bridge.callLog().size();
        bridge.queueRead("late");
        dev->readData();
        // Runs the stale queued polls. After close, neither they nor the direct readData may reach
        // the library or emit read().
        QCoreApplication::processEvents();
        QCOMPARE(bridge.callsSince(mark), QStringList());
        QCOMPARE(reads.chunks.size(), 0);
    }

    void bridgeGoneDuringReadClosesDevice_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("I/O failed") << int(HID_UART_DEVICE_IO_FAILED);
        QTest::newRow("not found") << int(HID_UART_DEVICE_NOT_FOUND);
        QTest::newRow("read error") << int(HID_UART_READ_ERROR);
    }
    void bridgeGoneDuringReadClosesDevice()
    {
        QFETCH(int, status);
        addTwoBridges();
        auto dev = makeDevice();
        QVERIFY(dev->open());
        SignalOrder order(dev.get());
        bridge.failCall("HidUart_Read", status);
        // Each of these read statuses closes the device. The signals come as closed, then
        // usbRemoved, then a re-enumeration that still finds both bridges in the double.
        dev->readData();
        QVERIFY(!dev->isOpened());
        QCOMPARE(order.names, QStringList({"closed", "usbRemoved", "usbRefreshed(2)"}));
        QCOMPARE(dev->write("x"), 3);

        // Once the read fault is cleared, the same object can open again.
        bridge.failCall("HidUart_Read", 0); // the bridge is back
        QVERIFY(dev->open());
        dev->close();
    }

    void writePassesBytesAndStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("success") << 0;
        QTest::newRow("write error") << int(HID_UART_WRITE_ERROR);
        QTest::newRow("write timed out") << int(HID_UART_WRITE_TIMED_OUT);
        QTest::newRow("bridge gone") << int(HID_UART_DEVICE_IO_FAILED);
    }
    void writePassesBytesAndStatus()
    {
        QFETCH(int, status);
        addTwoBridges();
        auto dev = makeDevice();
        QVERIFY(dev->open());
        bridge.failCall("HidUart_Write", status);
        const int mark = bridge.callLog().size();
        const QByteArray frame = QByteArray::fromHex("abcd035801d6");
        // write returns the library's status unchanged. The log shows the byte count 6 and the
        // exact bytes, and the frame is left as it was.
        QCOMPARE(dev->write(frame), status);
        QCOMPARE(bridge.callsSince(mark), QStringList({"HidUart_Write(h0,6,abcd035801d6)"}));
        QCOMPARE(frame, QByteArray::fromHex("abcd035801d6"));
        dev->close();
    }

    void writeWhileClosedReturns3()
    {
        addTwoBridges();
        auto dev = makeDevice();
        // A closed device returns 3 from write, both before any open and after close, and calls
        // nothing in the library.
        QCOMPARE(dev->write("abc"), 3);
        QVERIFY(dev->open());
        dev->close();
        const int mark = bridge.callLog().size();
        QCOMPARE(dev->write("abc"), 3);
        QCOMPARE(bridge.callsSince(mark), QStringList());
    }

    void usbRemovedClosesThenReports()
    {
        addTwoBridges();
        auto dev = makeDevice();
        QVERIFY(dev->open());
        SignalOrder order(dev.get());
        // While open, removal first closes handle h0 (closed), then reports usbRemoved, then
        // re-enumerates and reports 2.
        dev->slotUsbRemoved();
        QCOMPARE(order.names, QStringList({"closed", "usbRemoved", "usbRefreshed(2)"}));
        QVERIFY(bridge.callLog().contains("HidUart_Close(h0)"));
        QVERIFY(!dev->isOpened());
    }

    void usbRemovedWhileClosedOnlyReports()
    {
        addTwoBridges();
        auto dev = makeDevice();
        SignalOrder order(dev.get());
        dev->slotUsbRemoved();
        // While closed there is no handle to release: only usbRemoved and the refresh are emitted,
        // and HidUart_Close is never called.
        QCOMPARE(order.names, QStringList({"usbRemoved", "usbRefreshed(2)"}));
        QCOMPARE(bridge.callLog().filter("HidUart_Close"), QStringList());
    }

    void arrivalRefreshesTheListOnlyWhileClosed()
    {
        auto dev = makeDevice();
        QVERIFY(dev->devices().isEmpty());
        QSignalSpy arrival(dev.get(), &CP2110::usbArrival);
        QSignalSpy refreshed(dev.get(), &CP2110::usbRefreshed);
        bridge.addDevice(qPrintable(Serial0), qPrintable(Path0));
        // usbArrival is emitted on every arrival. The list is refreshed, and usbRefreshed emitted,
        // only while closed: 1 bridge here, still 1 below while open even though the double then
        // holds 2.
        dev->slotUsbArrival();
        QCOMPARE(arrival.count(), 1);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.at(0).at(0).toInt(), 1);
        QCOMPARE(dev->devices().size(), 1);

        QVERIFY(dev->open());
        bridge.addDevice(qPrintable(Serial1), qPrintable(Path1));
        dev->slotUsbArrival();
        QCOMPARE(arrival.count(), 2);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(dev->devices().size(), 1);
        dev->close();
    }

    void receiverReenteringReadDoesNotDeadlock()
    {
        addTwoBridges();
        auto dev = makeDevice();
        int nested = 0;
        connect(dev.get(), &SerialDev::read, this, [&](QByteArray&) {
            ++nested;
            // The nested readData must return without a second HidUart_Read, so the log shows one
            // read and the handler runs once.
            dev->readData(); // as a nested event loop would
        });
        QVERIFY(dev->open());
        bridge.queueRead("ab");
        const int mark = bridge.callLog().size();
        dev->readData();
        QCOMPARE(nested, 1);
        QCOMPARE(bridge.callsSince(mark), QStringList({"HidUart_Read(h0,1024)"}));
        dev->close();
    }

    void receiverClosingDuringReadIsSafe()
    {
        addTwoBridges();
        auto dev = makeDevice();
        connect(dev.get(), &SerialDev::read, this, [&](QByteArray&) { dev->close(); });
        QVERIFY(dev->open());
        bridge.queueRead("ab");
        bridge.failCall("HidUart_Read", HID_UART_DEVICE_IO_FAILED);
        QSignalSpy removed(dev.get(), &CP2110::usbRemoved);
        // The first read fails before any read() emission, so the closing receiver never runs. The
        // failure itself gives the one usbRemoved.
        dev->readData(); // the double fails the read before handing out bytes
        QCOMPARE(removed.count(), 1);
        bridge.failCall("HidUart_Read", 0);
        QVERIFY(dev->open());
        // Now the receiver closes during the emission. The device ends closed, and removed stays
        // at 1 because a receiver's close is not a removal.
        dev->readData();
        QVERIFY(!dev->isOpened());
        QCOMPARE(removed.count(), 1); // closed by the receiver: no removal
    }

    void destructionReleasesAnOpenBridge()
    {
        addTwoBridges();
        {
            auto dev = makeDevice();
            QVERIFY(dev->open());
        }
        // Leaving the scope destroys the open device, whose destructor makes HidUart_Close(h0) the
        // last logged call.
        QCOMPARE(bridge.callLog().last(), QStringLiteral("HidUart_Close(h0)"));
    }

    void missingLibraryLeavesNoBridges()
    {
        QTemporaryDir empty;
        auto dev = makeDevice(empty.path() + QStringLiteral("/SLABHIDtoUART"));
        QSignalSpy refreshed(dev.get(), &CP2110::usbRefreshed);
        // The library file does not exist, so every public entry point must be a harmless no-op:
        // enumeration returns false without a signal, open fails, and write returns 3.
        QVERIFY(!dev->loadLibrary());
        QVERIFY(dev->devices().isEmpty());
        QVERIFY(!dev->enumerateDevices());
        QCOMPARE(refreshed.count(), 0);
        QVERIFY(!dev->open());
        QCOMPARE(dev->write("x"), 3);
        dev->readData();
        dev->close();
        dev->slotUsbArrival();
        dev->slotUsbRemoved();
        QVERIFY(!dev->isOpened());
    }

    void missingCalledEntryPointCallsNothing()
    {
        // This file loads for the control side, but CP2110::loadLibrary rejects it. No call at all
        // reaches its log, not even enumeration during construction.
        DoubleLibrary noRead(QStringLiteral(HIDUARTDOUBLE_NOREAD_PATH));
        QVERIFY(noRead.isLoaded());
        noRead.reset();
        noRead.addDevice("0001", "/dev/hidraw0");
        auto dev = makeDevice(noRead.path());
        QVERIFY(!dev->loadLibrary());
        QVERIFY(dev->devices().isEmpty());
        QVERIFY(!dev->open());
        QCOMPARE(dev->write("x"), 3);
        dev->readData();
        dev->slotUsbArrival();
        QCOMPARE(noRead.callLog(), QStringList());
    }

    void missingUncalledEntryPointIsHarmless()
    {
        // With this file, loadLibrary succeeds and enumeration, open, write (status 0) and close
        // all work, ending with HidUart_Close(h0).
        DoubleLibrary noLatch(QStringLiteral(HIDUARTDOUBLE_NOLATCH_PATH));
        QVERIFY(noLatch.isLoaded());
        noLatch.reset();
        noLatch.addDevice("0001", "/dev/hidraw0");
        auto dev = makeDevice(noLatch.path());
        QVERIFY(dev->loadLibrary());
        QCOMPARE(dev->devices().size(), 1);
        QVERIFY(dev->open());
        QCOMPARE(dev->write("x"), 0);
        dev->close();
        QCOMPARE(noLatch.callLog().last(), QStringLiteral("HidUart_Close(h0)"));
    }
};

// Runs the test object without a GUI application. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstCP2110)
#include "tst_cp2110.moc"

// SPDX-License-Identifier: MIT
#include "cp2110.h"
#include "doublelibrary.h"
#include "testsupport.h"
#include "usbnotification.h"
#include "virtualbridgewatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A virtual bridge's socket as a virtual meter would hold it: listening until killed, after
// which the file stays behind.
class ListeningSocket
{
public:
    // Binds a SOCK_SEQPACKET Unix socket at `path`. A path too long for sun_path, or a failed
    // socket() or bind(), leaves fd at -1, so isListening() is false. With listenNow false, the
    // socket is bound but listen() waits for startListening().
    explicit ListeningSocket(const QString& path, bool listenNow = true)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address;
        memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        // The check is >= so that sun_path keeps its terminating zero; memset has already zeroed
        // the whole address.
        if (size_t(name.size()) >= sizeof address.sun_path)
            return;
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            kill();
        if (listenNow)
            startListening();
    }
    ~ListeningSocket() { kill(); }
    void startListening()
    {
        // The backlog is 4. listening is set only when listen() succeeds on an open descriptor.
        if (fd >= 0 && ::listen(fd, 4) == 0)
            listening = true;
    }
    bool isListening() const { return fd >= 0 && listening; }
    void kill() // leaves the file, as a killed process would
    {
        if (fd >= 0)
            ::close(fd);
        // Setting fd to -1 makes kill() idempotent, so the destructor after an explicit kill()
        // does not close the descriptor twice.
        fd = -1;
    }

private:
    int fd = -1;
    bool listening = false;
};

// Creates an empty regular file. A failing QVERIFY returns only from this helper, but the failure
// is still recorded for the test.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TstUSBNotification : public QObject
{
    Q_OBJECT
private:
    // Loaded once for all tests and reset in init(), so the devices and call log of one test do
    // not leak into the next.
    DoubleLibrary bridge{QStringLiteral(HIDUARTDOUBLE_PATH)};
    std::unique_ptr<QTemporaryDir> virtualDir;

    // The socket folder is replaced in init(), so these paths are only valid within the current
    // test.
    QString socketPath(const QString& name) const { return virtualDir->filePath(name); }

    // The markers keep listening until the next init(), so an earlier marker's file never looks
    // like a stale socket to the watcher.
    std::vector<std::unique_ptr<ListeningSocket>> markers;

    // Waits until the watcher has seen everything done to the folder so far, by adding a marker
    // meter and waiting for its arrival.
    void settle(QSignalSpy& arrival)
    {
        // Marker names are numbered by how many markers exist (marker0.sock, marker1.sock, ...),
        // so each one is a new file. Once its arrival is counted, the changes made to the folder
        // before it have been seen.
        const int before = arrival.count();
        markers.emplace_back(
            new ListeningSocket(socketPath(QStringLiteral("marker%1.sock").arg(markers.size()))));
        QVERIFY(markers.back()->isListening());
        QTRY_VERIFY(arrival.count() > before);
    }

private slots:
    void initTestCase()
    {
        testsupport::failOnQtWarnings();
        QVERIFY(bridge.isLoaded());
    }

    void init()
    {
        // The markers are closed before the temporary folder that holds them is replaced.
        markers.clear();
        bridge.reset();
        virtualDir.reset(new QTemporaryDir);
        QVERIFY(virtualDir->isValid());
        // Each test gets a fresh folder through this variable. Objects that watch the folder are
        // created after init(), so each test's watcher sees that test's folder.
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(virtualDir->path()));
    }

    void signalsInOrder()
    {
        const QMetaObject& mo = USBNotification::staticMetaObject;
        QStringList methods;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            methods << QString::fromLatin1(mo.method(i).methodSignature());
        // USBNotification declares exactly these two signals, removed() first.
        QCOMPARE(methods, QStringList({"removed()", "arrival()"}));
        QCOMPARE(mo.className(), "USBNotification");
    }

    void newMeterIsAnArrival()
    {
        CP2110 dev(bridge.path());
        QSignalSpy arrival(&dev, &CP2110::usbArrival);
        QSignalSpy removed(&dev, &CP2110::usbRemoved);
        // A plain file in the folder is no meter and causes no arrival.
        touch(socketPath("notes.txt"));
        ListeningSocket meter(socketPath("meter.sock"));
        QVERIFY(meter.isListening());
        QTRY_COMPARE(arrival.count(), 1);
        // Removing a meter's file while no bridge is open gives no usbRemoved. The second arrival
        // counted afterwards is the marker's.
        QFile::remove(socketPath("meter.sock")); // nothing open: not a removal
        settle(arrival);
        QCOMPARE(arrival.count(), 2);
        QCOMPARE(removed.count(), 0);
    }

    void staleSocketFileIsNoArrival()
    {
        CP2110 dev(bridge.path());
        QSignalSpy arrival(&dev, &CP2110::usbArrival);
        // A socket-named file that nothing listens on must not be reported. The single arrival is
        // the marker's.
        touch(socketPath("stale.sock")); // left behind by a killed meter
        settle(arrival);
        QCOMPARE(arrival.count(), 1); // the marker only
    }

    void meterListeningLateIsAnArrival()
    {
        CP2110 dev(bridge.path());
        QSignalSpy arrival(&dev, &CP2110::usbArrival);
        // Bound first and made to listen only later: this gives exactly one arrival, and by then
        // the library lists the meter as a device.
        ListeningSocket meter(socketPath("meter.sock"), false); // bound, not yet listening
        bridge.addDevice("meter", qPrintable(socketPath("meter.sock")));
        meter.startListening();
        QVERIFY(meter.isListening());
        QTRY_COMPARE(arrival.count(), 1);
        QCOMPARE(dev.devices().size(), 1);
    }

    void meterRestartedUnderTheSameNameIsAnArrival()
    {
        CP2110 dev(bridge.path());
        QSignalSpy arrival(&dev, &CP2110::usbArrival);
        std::unique_ptr<ListeningSocket> meter(new ListeningSocket(socketPath("meter.sock")));
        QTRY_COMPARE(arrival.count(), 1);
        // Killed, then restarted at once: the new file may even get the old inode.
        meter.reset();
        QFile::remove(socketPath("meter.sock"));
        meter.reset(new ListeningSocket(socketPath("meter.sock")));
        QVERIFY(meter->isListening());
        QTRY_COMPARE(arrival.count(), 2);
    }

    void arrivalMakesTheBridgeReachable()
    {
        CP2110 dev(bridge.path());
        QVERIFY(dev.devices().isEmpty());
        QSignalSpy refreshed(&dev, &CP2110::usbRefreshed);
        // The library knows the device before its socket exists. The arrival leads to
        // usbRefreshed, whose argument is the device count, 1.
        bridge.addDevice("virtual-1", qPrintable(socketPath("meter.sock")));
        ListeningSocket meter(socketPath("meter.sock"));
        QTRY_COMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.at(0).at(0).toInt(), 1);
        QCOMPARE(dev.devices().size(), 1);
    }

    void removalOnlyForTheOpenBridge()
    {
        ListeningSocket meter(socketPath("meter.sock"));
        QVERIFY(meter.isListening());
        touch(socketPath("other.sock"));
        bridge.addDevice("virtual-1", qPrintable(socketPath("meter.sock")));
        bridge.addDevice("virtual-2", qPrintable(socketPath("other.sock")));
        CP2110 dev(bridge.path());
        QVERIFY(dev.open());
        QStringList order;
        connect(&dev, &SerialDev::closed, this, [&] { order << "closed"; });
        connect(&dev, &CP2110::usbRemoved, this, [&] { order << "usbRemoved"; });
        QSignalSpy arrival(&dev, &CP2110::usbArrival);

        // Removing the file of a bridge that is not open leaves the open bridge alone and emits
        // neither closed() nor usbRemoved().
        QFile::remove(socketPath("other.sock"));
        settle(arrival);
        QVERIFY(dev.isOpened());
        QCOMPARE(order, QStringList());

        QFile::remove(socketPath("meter.sock"));
        // Removing the open bridge's socket closes the device first and reports usbRemoved() after
        // that. The double library's log shows the handle was closed.
        QTRY_COMPARE(order, QStringList({"closed", "usbRemoved"}));
        QVERIFY(!dev.isOpened());
        QVERIFY(bridge.callLog().contains("HidUart_Close(h0)"));
    }

    void killedMeterIsFoundByTheProbe()
    {
        ListeningSocket meter(socketPath("meter.sock"));
        QVERIFY(meter.isListening());
        bridge.addDevice("virtual-1", qPrintable(socketPath("meter.sock")));
        CP2110 dev(bridge.path());
        QVERIFY(dev.open());
        QStringList order;
        connect(&dev, &SerialDev::closed, this, [&] { order << "closed"; });
        connect(&dev, &CP2110::usbRemoved, this, [&] { order << "usbRemoved"; });

        // A killed meter leaves its file behind, so no file event reveals it. The test allows up
        // to 5000 ms for the probe to find the socket dead and emit the same closed/usbRemoved
        // sequence.
        meter.kill();
        QVERIFY(QFile::exists(socketPath("meter.sock")));
        QTRY_COMPARE_WITH_TIMEOUT(order, QStringList({"closed", "usbRemoved"}), 5000);
        QVERIFY(!dev.isOpened());

        // A new meter on the same socket can be opened again.
        QFile::remove(socketPath("meter.sock"));
        ListeningSocket again(socketPath("meter.sock"));
        QVERIFY(again.isListening());
        QVERIFY(dev.open());
        dev.close();
    }

    void probeTells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dead");
        QTest::newRow("listening") << "listening" << false;
        QTest::newRow("stale socket") << "stale" << true;
        QTest::newRow("missing") << "missing" << true;
    }
    void probeTells()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dead);
        const QString path = socketPath("probe.sock");
        ListeningSocket socket(path);
        QVERIFY(socket.isListening());
        if (kind == "stale")
            socket.kill();
        else if (kind == "missing")
            QFile::remove(path);
        // isDead() is called statically on a path: false for a listening socket, true for a bound
        // but closed socket whose file remains, and true for a missing file.
        QCOMPARE(VirtualBridgeWatcher::isDead(path), dead);
    }

    void folderReachedThroughSymlinkMatchesRealPaths()
    {
        // The bridge library reports sockets under the folder's real path.
        const QString real = virtualDir->filePath("real");
        QVERIFY(QDir().mkdir(real));
        QVERIFY(QFile::link(real, virtualDir->filePath("link")));
        // The folder is given through link/bridges, while the library registers the socket under
        // real/bridges. A removal must still be matched to the open device.
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(virtualDir->filePath("link/bridges")));
        bridge.addDevice("virtual-1", qPrintable(real + "/bridges/meter.sock"));
        CP2110 dev(bridge.path()); // creates real/bridges
        ListeningSocket bound(real + "/bridges/meter.sock");
        QVERIFY(bound.isListening());
        QVERIFY(dev.open());
        QSignalSpy removed(&dev, &CP2110::usbRemoved);
        QFile::remove(real + "/bridges/meter.sock");
        QTRY_COMPARE(removed.count(), 1);
        QVERIFY(!dev.isOpened());
    }

    void folderIsCreatedPrivate()
    {
        // The folder does not exist beforehand, so the watcher has to create it.
        const QString folder = virtualDir->filePath("bridges");
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(folder));
        VirtualBridgeWatcher watcher;
        QVERIFY(watcher.isActive());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        // The created folder must be a directory with exactly mode 0700.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    // The watcher trusts exactly the folders the bridge library trusts.
    void folderOthersCanWriteIsNotUsed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::newRow("group-writable") << 0770 << false;
        QTest::newRow("world-writable") << 0777 << false;
        QTest::newRow("sticky and world-writable") << 01777 << false;
        QTest::newRow("owned by another user") << 0700 << true;
    }
    void folderOthersCanWriteIsNotUsed()
    {
        // Each row makes the folder writable by group or others, or gives it to another user; a
        // new watcher must then stay inactive.
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        const QString folder = virtualDir->filePath("bridges");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray native = QFile::encodeName(folder);
        QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
        // chown() to another uid normally needs root. When it fails, the row is skipped, not
        // failed.
        if (otherOwner && ::chown(native.constData(), 65534, 65534) != 0)
            QSKIP("giving the folder away needs root");
        qputenv("HIDUART_VIRTUAL_DIR", native);
        VirtualBridgeWatcher watcher;
        QVERIFY(!watcher.isActive());
        // After the mode and owner are restored, a new watcher on the same folder becomes active,
        // so the refusal came from the folder's state alone.
        QCOMPARE(::chmod(native.constData(), 0700), 0);
        if (otherOwner)
            QCOMPARE(::chown(native.constData(), ::geteuid(), ::getegid()), 0);
        VirtualBridgeWatcher repaired;
        QVERIFY(repaired.isActive());
    }

    void folderBehindSymlinkIsNotUsed()
    {
        const QString real = virtualDir->filePath("real");
        QVERIFY(QDir().mkdir(real));
        const QString link = virtualDir->filePath("link");
        QVERIFY(QFile::link(real, link));
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(link));
        VirtualBridgeWatcher watcher;
        QVERIFY(!watcher.isActive());
        USBNotification notification(nullptr); // inert, and quiet about it
    }
};

QTEST_GUILESS_MAIN(TstUSBNotification)
#include "tst_usbnotification.moc"

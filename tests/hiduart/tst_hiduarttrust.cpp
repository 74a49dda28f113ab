// SPDX-License-Identifier: MIT
// Virtual bridges are trusted only in a private folder of ours and only when served by our own
// uid (or root): another local user must never get fake readings into the program. The tests
// run as root and play the other user with a child process of uid 65534.
#include "bridgefixture.h"
#include "hiduart.h"
#include "otheruser.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TstHidUartTrust : public QObject, private BridgeFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { QVERIFY(setUp()); }
    void cleanup() { QVERIFY2(tearDown(), "a simulator did not end cleanly"); }

    void untrustedFolderIsRefused_data();
    void untrustedFolderIsRefused();
    void folderMadeFirstByAnotherUserIsRefused();
    void socketServedByAnotherUserIsSkipped();
    void simRefusesUntrustedFolders_data();
    void simRefusesUntrustedFolders();
    void simSocketIsPrivate();
    void simLeavesAReplacedSocketAlone();

private:
    uint32_t count();
    QString firstSerial();
    // Runs the simulator to its end in `folder`; its exit code and standard error.
    static int runSim(const QString& folder, QString* errors);
};

void TstHidUartTrust::initTestCase()
{
    testsupport::failOnQtWarnings();
    if (::geteuid() != 0)
        QSKIP("playing another user needs root");
}

uint32_t TstHidUartTrust::count()
{
    uint32_t n = 99;
    if (HidUart_GetNumDevices(&n, Vid, Pid) != HID_UART_SUCCESS)
        return 99;
    return n;
}

QString TstHidUartTrust::firstSerial()
{
    char serial[HID_UART_DEVICE_STRLEN] = {};
    HidUart_GetString(0, Vid, Pid, serial, HID_UART_GET_SERIAL_STR);
    return QString::fromUtf8(serial);
}

int TstHidUartTrust::runSim(const QString& folder, QString* errors)
{
    QProcess sim;
    sim.start(QStringLiteral(LX5310_SIM_PATH), {"--dir", folder, "--rate", "0"});
    sim.closeWriteChannel(); // were it to start, it would still run: quit makes it end
    sim.write("quit\n");
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished();
        return -1;
    }
    *errors = QString::fromLocal8Bit(sim.readAllStandardError());
    return sim.exitCode();
}

enum class Spoil
{
    OtherOwner,
    GroupWritable,
    WorldWritable,
    Symlink
};
Q_DECLARE_METATYPE(Spoil)

void TstHidUartTrust::untrustedFolderIsRefused_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("reason");
    QTest::newRow("owned by another user") << Spoil::OtherOwner << "owned by another user";
    QTest::newRow("group-writable") << Spoil::GroupWritable << "writable by group or others";
    QTest::newRow("world-writable") << Spoil::WorldWritable << "writable by group or others";
    QTest::newRow("symbolic link") << Spoil::Symlink << "symbolic link";
}

// A live bridge of ours, in a folder spoilt afterwards: unlisted while spoilt, listed again
// once repaired, so the folder check alone makes the difference.
void TstHidUartTrust::untrustedFolderIsRefused()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, reason);
    QVERIFY(startSim({"--rate", "0"}));
    QCOMPARE(count(), 1u);
    const QByteArray native = QFile::encodeName(dir);
    const QString link = tmp->filePath("link");
    switch (spoil) {
    case Spoil::OtherOwner:
        QCOMPARE(::chown(native.constData(), OtherUser::Uid, OtherUser::Uid), 0);
        break;
    case Spoil::GroupWritable:
        QCOMPARE(::chmod(native.constData(), 0770), 0);
        break;
    case Spoil::WorldWritable:
        QCOMPARE(::chmod(native.constData(), 0703), 0);
        break;
    case Spoil::Symlink:
        QVERIFY(QFile::link(dir, link));
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(link));
        break;
    }
    StderrCapture capture;
    QCOMPARE(count(), 0u);
    QCOMPARE(count(), 0u);
    const QString said = capture.take();
    QCOMPARE(said.count(reason), 1); // told once, not at every enumeration
    QVERIFY2(said.startsWith("hiduart: "), qPrintable(said));

    QVERIFY(::chown(native.constData(), 0, 0) == 0 && ::chmod(native.constData(), 0700) == 0);
    qputenv("HIDUART_VIRTUAL_DIR", native);
    QCOMPARE(count(), 1u);
    dev = openFirst();
    QVERIFY(dev);
}

// The attack as it happened: with no XDG_RUNTIME_DIR, root's folder is a guessable name in
// /tmp. Another user makes it first (mode 0755) and serves a bridge in it.
void TstHidUartTrust::folderMadeFirstByAnotherUserIsRefused()
{
    const QString shared = tmp->filePath("tmp");
    QVERIFY(QDir().mkdir(shared));
    QCOMPARE(::chmod(QFile::encodeName(tmp->path()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0); // as /tmp
    const QString guessed = shared + "/hiduart-virtual-0";
    OtherUser attacker;
    QVERIFY(attacker.serveInOwnFolder(guessed, guessed + "/lx5310-sim.sock"));
    qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(guessed));
    StderrCapture capture;
    QCOMPARE(count(), 0u);
    QVERIFY(capture.take().contains("owned by another user"));
    HID_UART_DEVICE d = nullptr;
    QCOMPARE(HidUart_Open(&d, 0, Vid, Pid), HID_UART_DEVICE_NOT_FOUND);
    QVERIFY(!d);
    // Nor does the virtual meter move in: its socket would be the attacker's to replace.
    QString errors;
    QCOMPARE(runSim(guessed, &errors), 1);
    QVERIFY2(errors.contains("owned by another user"), qPrintable(errors));
}

// In our own folder, root could still place a socket that another user's process serves.
void TstHidUartTrust::socketServedByAnotherUserIsSkipped()
{
    QVERIFY(startSim({"--name", "b-real", "--rate", "0"}));
    const QString fake = QDir(dir).absoluteFilePath("a-fake.sock");
    OtherUser attacker;
    QVERIFY(attacker.serveInOurFolder(fake));
    StderrCapture capture;
    QCOMPARE(count(), 1u);
    QCOMPARE(count(), 1u);
    const QString said = capture.take();
    QCOMPARE(said.count("a-fake.sock"), 1);
    QVERIFY(said.contains("served by another user"));
    QCOMPARE(firstSerial(), QString("b-real"));
    dev = openFirst();
    QVERIFY(dev);
}

void TstHidUartTrust::simRefusesUntrustedFolders_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("reason");
    QTest::newRow("owned by another user") << Spoil::OtherOwner << "owned by another user";
    QTest::newRow("world-writable") << Spoil::WorldWritable << "writable by group or others";
    QTest::newRow("symbolic link") << Spoil::Symlink << "symbolic link";
}

void TstHidUartTrust::simRefusesUntrustedFolders()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkdir(dir));
    const QByteArray native = QFile::encodeName(dir);
    QString folder = dir;
    if (spoil == Spoil::OtherOwner)
        QCOMPARE(::chown(native.constData(), OtherUser::Uid, OtherUser::Uid), 0);
    else if (spoil == Spoil::WorldWritable)
        QCOMPARE(::chmod(native.constData(), 0777), 0);
    else if (spoil == Spoil::Symlink)
        QVERIFY(QFile::link(dir, folder = tmp->filePath("link")));
    QString errors;
    QCOMPARE(runSim(folder, &errors), 1);
    QVERIFY2(errors.contains(reason), qPrintable(errors));
    QVERIFY(QDir(dir)
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

void TstHidUartTrust::simSocketIsPrivate()
{
    SimProcess* sim = startSim();
    QVERIFY(sim);
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(sim->socketPath()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0700);
}

// Once its file is replaced (a second meter of the same name took over), a quitting meter must
// not delete what is no longer its socket.
void TstHidUartTrust::simLeavesAReplacedSocketAlone()
{
    SimProcess* sim = startSim({"--rate", "0"});
    QVERIFY(sim);
    const QByteArray path = QFile::encodeName(sim->socketPath());
    QCOMPARE(::unlink(path.constData()), 0);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    struct stat before;
    QCOMPARE(::lstat(path.constData(), &before), 0);
    QVERIFY(sim->quit());
    struct stat after;
    QCOMPARE(::lstat(path.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    ::close(fd);
}

QTEST_GUILESS_MAIN(TstHidUartTrust)
#include "tst_hiduarttrust.moc"

// SPDX-License-Identifier: MIT
#include "brokerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bounds each wait below: start can take up to twice this, 5 s for the process to start and then 5
// s for the log to show it listening.
constexpr int StartTimeoutMs = 5000;

} // namespace

// The port is picked once per object, so every restart of the same broker listens on the same
// port; it is 0 when no port could be had, and start then refuses.
BrokerProcess::BrokerProcess(const QString& dir) : dir(dir), portNumber(freePort()) {}

BrokerProcess::~BrokerProcess()
{
    if (isRunning())
        stop();
}

int BrokerProcess::freePort()
{
    // Binding to port 0 on loopback lets the kernel choose an unused port, and getsockname reads
    // back which one; the socket is closed again before returning. The result is 0 when socket,
    // bind or getsockname fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool BrokerProcess::addUser(const QString& user, const QString& password)
{
    // The file path is set before the tool runs, so the next start writes allow_anonymous false
    // even if the tool fails. -c creates the file anew on each call, leaving only the latest user
    // in it.
    passwordFile = dir + QStringLiteral("/passwords");
    QProcess tool;
    tool.start(QStringLiteral("mosquitto_passwd"), {"-c", "-b", passwordFile, user, password});
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

void BrokerProcess::useTls(const QString& caFile, const QString& certFile, const QString& keyFile)
{
    ca = caFile;
    cert = certFile;
    key = keyFile;
}

QString BrokerProcess::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(ca.isEmpty() ? "mqtt" : "mqtts").arg(portNumber);
}

bool BrokerProcess::start()
{
    // A port of 0 means freePort failed in the constructor.
    if (portNumber <= 0)
        return false;
    QDir().mkpath(dir + QStringLiteral("/store"));
    QFile config(dir + QStringLiteral("/mosquitto.conf"));
    // The configuration is rewritten on each start, so addUser or useTls called between restarts
    // takes effect on the next one.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&config);
    out << "listener " << portNumber << " 127.0.0.1\n"
        << "persistence true\n"
        << "persistence_location " << dir << "/store/\n"
        << "autosave_interval 1\n"
        << "autosave_on_changes true\n"
        << "max_queued_messages 100000\n"
        // Started as root, mosquitto would become user mosquitto, who cannot read the test's
        // private folder.
        << "user " << QString::fromLocal8Bit(getpwuid(getuid())->pw_name) << "\n"
        << "log_dest stderr\n"
        << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    // Without addUser, any client may connect.
    if (passwordFile.isEmpty())
        out << "allow_anonymous true\n";
    else
        out << "allow_anonymous false\npassword_file " << passwordFile << "\n";
    // The TLS lines appear only when a CA was set.
    if (!ca.isEmpty())
        out << "cafile " << ca << "\ncertfile " << cert << "\nkeyfile " << key << "\n";
    out.flush();
    config.close();

    process.setProcessChannelMode(QProcess::MergedChannels);
    // The log is appended to, so it holds every run of this broker; the readiness and save checks
    // below count lines for that reason.
    process.setStandardOutputFile(dir + QStringLiteral("/mosquitto.log"), QIODevice::Append);
    process.start(QStringLiteral(LX_MOSQUITTO), {"-c", config.fileName()});
    if (!process.waitForStarted(StartTimeoutMs))
        return false;
    // A "running" line from an earlier run must not count. After one run that was killed, the log
    // has running 1 and killed 1; the restart adds a second running, 2 > 1, and start returns
    // true.
    const QDeadlineTimer deadline(StartTimeoutMs);
    // The loop also ends if mosquitto exits, which is how a bad configuration shows.
    while (!deadline.hasExpired() && isRunning()) {
        if (log().count(QStringLiteral("running")) >
            log().count(QStringLiteral("terminating")) + log().count(QStringLiteral("killed")))
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool BrokerProcess::saveStore()
{
    const QString saved = QStringLiteral("Saving in-memory database");
    // Only save lines newer than this count mark the save asked for now.
    const int before = log().count(saved);
    ::kill(pid_t(process.processId()), SIGUSR1);
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired() && isRunning()) {
        const QString text = log();
        // The error check covers the whole log, earlier runs included.
        if (text.count(saved) > before)
            return !text.contains(QLatin1String("Error saving"));
        QThread::msleep(20);
    }
    return false;
}

void BrokerProcess::kill()
{
    if (!isRunning())
        return;
    ::kill(pid_t(process.processId()), SIGKILL);
    // Waiting reaps the process, so isRunning is false on return.
    process.waitForFinished(5000);
    // This marker balances the killed run's "running" line in start's count.
    QFile file(dir + QStringLiteral("/mosquitto.log"));
    if (file.open(QIODevice::Append))
        file.write("test: killed\n");
}

bool BrokerProcess::stop()
{
    if (!isRunning())
        return true;
    // Returns false only when the broker ignored the request and had to be killed.
    process.terminate();
    if (process.waitForFinished(5000))
        return true;
    process.kill();
    process.waitForFinished(5000);
    return false;
}

QString BrokerProcess::log() const
{
    QFile file(dir + QStringLiteral("/mosquitto.log"));
    // A missing log reads as empty, so every count in it is 0.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

SubscriberProcess::~SubscriberProcess()
{
    stop();
}

bool SubscriberProcess::start(int port, const QString& filter, const QStringList& extra)
{
    // The PID and a per-process counter make each client id unique, so persistent sessions of
    // different subscribers never share one.
    static int instance = 0;
    const QString id =
        QStringLiteral("lxtest-sub-%1-%2").arg(QCoreApplication::applicationPid()).arg(++instance);
    // Line-buffered: its debug lines are not flushed by themselves into a pipe.
    process.start(QStringLiteral("stdbuf"), QStringList{"-oL", "mosquitto_sub", "-h", "127.0.0.1",
                                                        "-p", QString::number(port), "-t", filter,
                                                        "-v", "-q", "1", "-c", "-i", id, "-d"} +
                                                extra);
    if (!process.waitForStarted(5000))
        return false;
    // -d prints the broker's SUBACK: from then on nothing published is missed.
    process.setReadChannel(QProcess::StandardOutput);
    // Polls the collected output every 100 ms at most until SUBACK shows.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (lines().join('\n').contains(QLatin1String("SUBACK")))
            return true;
        process.waitForReadyRead(100);
    }
    return false;
}

void SubscriberProcess::stop()
{
    // Returns early when the process was never started or has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QStringList SubscriberProcess::lines()
{
    // Partial keeps an unfinished last line until its newline arrives: "a b\nc" adds "a b" and
    // keeps "c".
    partial += process.readAllStandardOutput();
    int end;
    while ((end = partial.indexOf('\n')) >= 0) {
        collected << QString::fromUtf8(partial.left(end));
        partial.remove(0, end + 1);
    }
    return collected;
}

QList<QByteArray> SubscriberProcess::payloads(const QString& topic)
{
    QList<QByteArray> found;
    // The space keeps topic a/b from matching a line on a/bc; "t/1 hello" on topic t/1 gives
    // hello.
    const QString prefix = topic + QLatin1Char(' ');
    for (const QString& line : lines())
        if (line.startsWith(prefix))
            found << line.mid(prefix.size()).toUtf8();
    return found;
}

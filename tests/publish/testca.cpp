// SPDX-License-Identifier: MIT
#include "testca.h"

#include <QFile>
#include <QProcess>

namespace {

// Runs in dir, so the relative file names below land there. Merged channels put openssl's own
// messages into error, after the command. error must not be null.
bool openssl(const QStringList& args, const QString& dir, QString* error)
{
    QProcess tool;
    tool.setWorkingDirectory(dir);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), args);
    if (tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
        tool.exitCode() == 0)
        return true;
    *error =
        QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromUtf8(tool.readAll()));
    return false;
}

bool makeCa(const QString& name, const QString& dir, QString* error)
{
    // A self-signed CA valid for 2 days whose key has no passphrase, saved as name.key and
    // name.pem.
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=" + name, "-keyout", name + ".key", "-out", name + ".pem"},
                   dir, error);
}

bool makeSigned(const QString& name, const QString& subject, const QString& extensions,
                const QString& dir, QString* error)
{
    // Signs a request with ca.pem and ca.key in dir, so the CA named ca must be made first;
    // -CAcreateserial creates the serial file on first use.
    return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", subject, "-keyout",
                    name + ".key", "-out", name + ".csr"},
                   dir, error) &&
           openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-days", "2", "-out", name + ".pem", "-extfile", extensions},
                   dir, error);
}

} // namespace

bool TestCa::make(const QString& dir, QString* error)
{
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0)
        return false;
    ext.close();
    QFile clientExt(dir + QStringLiteral("/client.ext"));
    if (!clientExt.open(QIODevice::WriteOnly) ||
        clientExt.write("extendedKeyUsage=clientAuth\n") < 0)
        return false;
    clientExt.close();
    // Stops at the first failed step, whose message stays in error.
    if (!makeCa(QStringLiteral("ca"), dir, error) || !makeCa(QStringLiteral("other"), dir, error) ||
        !makeSigned(QStringLiteral("server"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("server.ext"), dir, error) ||
        !makeSigned(QStringLiteral("client"), QStringLiteral("/CN=lx5310-test"),
                    QStringLiteral("client.ext"), dir, error))
        return false;
    // The paths are set only when every step succeeded, so after a failure they keep their earlier
    // values.
    ca = dir + QStringLiteral("/ca.pem");
    otherCa = dir + QStringLiteral("/other.pem");
    serverCert = dir + QStringLiteral("/server.pem");
    serverKey = dir + QStringLiteral("/server.key");
    clientCert = dir + QStringLiteral("/client.pem");
    clientKey = dir + QStringLiteral("/client.key");
    return true;
}

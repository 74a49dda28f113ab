// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {
QMutex expectedMutex;
QStringList expected;
QtMessageHandler previous = nullptr;

bool takeExpected(const QString& message)
{
    QMutexLocker lock(&expectedMutex);
    for (int i = 0; i < expected.size(); ++i) {
        if (message.contains(expected.at(i))) {
            expected.removeAt(i);
            return true;
        }
    }
    return false;
}

// The offscreen platform warns about size hints for every window it shows: not about our code.
bool isPlatformNoise(const QString& message)
{
    return message.contains(QLatin1String("does not support propagateSizeHints"));
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previous)
        previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg || isPlatformNoise(message) ||
        takeExpected(message))
        return;
    const QByteArray text = (QStringLiteral("unexpected Qt message: ") + message).toLocal8Bit();
    // QTest::qFail only works inside a test function on the test's thread; elsewhere abort.
    if (!QTest::currentTestFunction() || QThread::currentThread() != qApp->thread()) {
        fprintf(stderr, "%s\n", text.constData());
        abort();
    }
    QTest::qFail(text.constData(), context.file ? context.file : __FILE__, context.line);
}
} // namespace

namespace testsupport {

void failOnQtWarnings()
{
    previous = qInstallMessageHandler(handler);
}

void expectQtWarning(const char* fragment)
{
    QMutexLocker lock(&expectedMutex);
    expected << QString::fromUtf8(fragment);
}

} // namespace testsupport

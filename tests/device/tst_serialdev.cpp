// SPDX-License-Identifier: MIT
#include "readthread.h"
#include "serialdev.h"
#include "testsupport.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

namespace {
// A device that counts the polls it receives and emits one byte per poll while open.
class PollingDev : public SerialDev
{
    Q_OBJECT
public:
    // Returns 0 while open and 3 while closed, which lets a caller tell whether a write was
    // attempted on a closed device.
    int write(const QByteArray&) override { return isOpened() ? 0 : 3; }
    // Q_INVOKABLE so that the read thread can invoke it by name. Every call is counted in polls,
    // including calls that arrive after close(); queuedPollsAfterCloseEmitNothing relies on that.
    Q_INVOKABLE void readData() override
    {
        ++polls;
        if (!isOpened())
            return;
        // The byte is kept in a member because read() takes a non-const reference, so a temporary
        // could not be passed to it.
        buffer = QByteArray(1, 'x');
        ++reads;
        emit read(buffer);
    }
    int polls = 0;
    int reads = 0; // read() cannot be spied on: its argument is a non-const reference
    QByteArray buffer;
};
} // namespace

class TstSerialDev : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Drivers connect by signature string and the read thread invokes "readData" by name.
    void metaObjects()
    {
        // Checks only the methods SerialDev declares itself (from methodOffset() on). It records
        // each one as its signature, its parameter names and its method type, and requires every
        // one of them to be public.
        const QMetaObject& mo = SerialDev::staticMetaObject;
        QCOMPARE(mo.className(), "SerialDev");
        QCOMPARE(mo.superClass(), &QObject::staticMetaObject);
        QStringList methods;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            QCOMPARE(m.access(), QMetaMethod::Public);
            methods << QString::fromLatin1(m.methodSignature() + ' ' +
                                           m.parameterNames().join(',') + ' ' +
                                           QByteArray::number(int(m.methodType())));
        }
        const QString signal = QString::number(int(QMetaMethod::Signal));
        const QString method = QString::number(int(QMetaMethod::Method));
        // The order is the declaration order. For example, opened() has no parameter names, so its
        // entry is "opened()", an empty name list, then the Signal number, joined by single
        // spaces.
        QCOMPARE(methods,
                 QStringList({"opened()  " + signal, "closed()  " + signal,
                              "read(QByteArray&) data " + signal, "readData()  " + method}));
        // ReadThread must derive directly from QThread.
        QCOMPARE(ReadThread::staticMetaObject.className(), "ReadThread");
        QCOMPARE(ReadThread::staticMetaObject.superClass(), &QThread::staticMetaObject);
    }

    void closeWithoutOpenEmitsNothing()
    {
        PollingDev dev;
        QSignalSpy closed(&dev, &SerialDev::closed);
        // close() on a device that was never opened does nothing: no closed() signal is emitted.
        dev.close();
        QCOMPARE(closed.count(), 0);
        QVERIFY(!dev.isOpened());
    }

    void openThenCloseAtOnce()
    {
        PollingDev dev;
        QSignalSpy opened(&dev, &SerialDev::opened);
        QSignalSpy closed(&dev, &SerialDev::closed);
        // An open() followed at once by close() still gives exactly one opened() and one closed(),
        // whether or not the thread has polled yet.
        QVERIFY(dev.open());
        QVERIFY(dev.isOpened());
        dev.close();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!dev.isOpened());
    }

    void pollsArriveOnGuiThreadWhileOpen()
    {
        PollingDev dev;
        dev.open();
        // The polls reach the device through the event loop, which QTRY_VERIFY runs while it
        // waits. Three reads within 2000 ms show that polling keeps going while the device is
        // open.
        QTRY_VERIFY_WITH_TIMEOUT(dev.reads >= 3, 2000);
        dev.close();
    }

    void queuedPollsAfterCloseEmitNothing()
    {
        PollingDev dev;
        dev.open();
        // Let the thread queue polls without running the event loop, then close.
        QThread::msleep(120);
        dev.close();
        QCOMPARE(dev.polls, 0);
        QCoreApplication::processEvents();
        QVERIFY(dev.polls > 0); // the queued calls did arrive ...
        QCOMPARE(dev.reads, 0); // ... and found the device closed
    }

    void reopenKeepsReceiveState()
    {
        PollingDev dev;
        // The receive state is created together with the device, starting at step 0 and
        // frameLength -1. The test then gives it a half-received byte to see whether open/close
        // cycles keep it.
        ReceiveState* state = dev.receiveState();
        QVERIFY(state);
        QCOMPARE(state->step, 0);
        QCOMPARE(state->frameLength, -1);
        state->buffer = "\xAB";
        state->step = 1;
        QSignalSpy opened(&dev, &SerialDev::opened);
        for (int i = 0; i < 3; ++i) {
            dev.open();
            // Each cycle waits for at least one new read, so the device was really polling before
            // it was closed.
            QTRY_VERIFY_WITH_TIMEOUT(dev.reads > i, 2000);
            dev.close();
        }
        QCOMPARE(opened.count(), 3);
        // After three cycles the state is the same object, and the buffer and step set before the
        // first open() are unchanged.
        QCOMPARE(dev.receiveState(), state);
        QCOMPARE(state->buffer, QByteArray("\xAB"));
        QCOMPARE(state->step, 1);
    }

    void stopRequestedBeforeFirstIterationEndsThread()
    {
        // With the stop requested before start(), the thread has to check the flag before its
        // first iteration; otherwise wait() would run out after 1000 ms. The thread is given no
        // device.
        ReadThread thread(nullptr);
        thread.requestStop();
        thread.start();
        QVERIFY(thread.wait(1000));
    }
};

QTEST_GUILESS_MAIN(TstSerialDev)
#include "tst_serialdev.moc"

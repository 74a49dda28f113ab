// SPDX-License-Identifier: MIT
#include "connectionkeeper.h"

#include "cp2110.h"
#include "openfailure.h"

namespace {

// The first pause after a failed try; each further failure doubles it up to MaxPauseMs: 1000,
// 2000, 4000 ms and so on.
constexpr int FirstPauseMs = 1000;

} // namespace

ConnectionKeeper::ConnectionKeeper(CP2110* device, QObject* parent)
    : QObject(parent), device(device), nextTry(0)
{
    pollTimer.setInterval(PollMs);
    // While waiting, the timer lists the devices again every PollMs, and each usbRefreshed calls
    // tryNow.
    connect(&pollTimer, &QTimer::timeout, this, [this] { this->device->enumerateDevices(); });
    connect(device, &SerialDev::opened, this, &ConnectionKeeper::slotOpened);
    connect(device, &SerialDev::closed, this, &ConnectionKeeper::slotClosed);
    connect(device, &CP2110::usbRefreshed, this, &ConnectionKeeper::slotRefreshed);
    connect(device, &CP2110::openFailed, this, &ConnectionKeeper::slotOpenFailed);
}

void ConnectionKeeper::setReconnectEnabled(bool on)
{
    reconnectOn = on;
    // Turning reconnect off ends only the wait for a lost meter; a pending connectWhenPresent
    // keeps the timer running.
    if (!on && !awaitedSerial.isEmpty()) {
        awaitedSerial.clear();
        if (!connectOnArrival)
            pollTimer.stop();
        emit statusMessage(QString());
    }
}

bool ConnectionKeeper::connectByUser()
{
    stopWaiting();
    emit statusMessage(QString()); // an old "Meter lost" or failure no longer holds
    // Nothing new is started while the device is open or opening; true only when it is already
    // open.
    if (device->isOpened() || device->isOpening())
        return device->isOpened();
    if (device->devices().isEmpty()) {
        emit statusMessage(tr("No meter found: plug it in, or start the virtual meter."));
        return false;
    }
    if (device->open())
        return true;
    const QList<HidUartDevice> bridges = device->devices();
    // The failure text depends on whether the first listed bridge's path is a real bridge.
    emit statusMessage(OpenFailure::text(device->lastOpenStatus(),
                                         OpenFailure::isRealBridgePath(bridges.first().path)));
    return false;
}

void ConnectionKeeper::disconnectByUser()
{
    stopWaiting();
    if (!device->isOpened() && !device->isOpening())
        return;
    // slotClosed ignores a close made while this flag is set, so the user's own disconnect never
    // starts a wait for the meter.
    closingByUser = true;
    device->close();
    closingByUser = false;
}

void ConnectionKeeper::connectWhenPresent()
{
    connectOnArrival = true;
    pollTimer.start();
    tryNow();
}

void ConnectionKeeper::stopWaiting()
{
    connectOnArrival = false;
    awaitedSerial.clear();
    pollTimer.stop();
    pauseMs = 0;
    // A zero deadline has already expired, so the next tryNow is not held back.
    nextTry = QDeadlineTimer(0);
}

void ConnectionKeeper::slotOpened()
{
    // Kept so that after a loss only this same meter, by serial, is waited for.
    openSerial = device->openedSerial();
    if (!awaitedSerial.isEmpty())
        emit statusMessage(tr("Reconnected"));
    else if (connectOnArrival)
        emit statusMessage(QString());
    stopWaiting();
}

void ConnectionKeeper::slotClosed()
{
    // Only an unexpected close of a meter that did open, with reconnect on, starts the wait.
    if (closingByUser || !reconnectOn || openSerial.isEmpty() || device->isOpened())
        return;
    awaitedSerial = openSerial;
    emit statusMessage(tr("Meter lost: waiting for it to return"));
    pollTimer.start();
}

void ConnectionKeeper::slotRefreshed(int count)
{
    Q_UNUSED(count)
    tryNow();
}

void ConnectionKeeper::tryNow()
{
    if (!isWaiting() || device->isOpened() || device->isOpening() || !nextTry.hasExpired())
        return;
    // Waiting for arrival takes any meter (empty serial); waiting after a loss takes only the lost
    // one's serial.
    const QString serial = connectOnArrival ? QString() : awaitedSerial;
    for (const HidUartDevice& bridge : device->devices())
        if (serial.isEmpty() || bridge.serial == serial) {
            // Kept so that failureText judges the path of the try that failed.
            triedPath = bridge.path;
            device->openInBackground(serial);
            return;
        }
}

// A try that failed: say why while waiting, and wait longer before the next one.
void ConnectionKeeper::slotOpenFailed(int status)
{
    if (!isWaiting())
        return;
    // From 0 the pause becomes 1000 ms, then 2000 and 4000, and never more than MaxPauseMs; the
    // message shows whole seconds.
    pauseMs = qBound(FirstPauseMs, pauseMs * 2, MaxPauseMs);
    nextTry = QDeadlineTimer(pauseMs);
    emit statusMessage(tr("%1 Trying again in %2 s.").arg(failureText(status)).arg(pauseMs / 1000));
}

QString ConnectionKeeper::failureText(int status) const
{
    return OpenFailure::text(status, OpenFailure::isRealBridgePath(triedPath));
}

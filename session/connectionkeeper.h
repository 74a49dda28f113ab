// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class CP2110;

// Keeps the meter connected for a window: the user's Connect and Disconnect, connecting as
// soon as a bridge appears (--connect), and reconnecting to the same bridge (by serial number;
// its path may change) after it went away without the user asking.
//
// Only the user's Connect opens on the calling thread. Every automatic try opens in the
// background, so a bridge that does not answer never holds the GUI thread; failed tries come
// back after a pause that doubles up to MaxPauseMs. What the user should know arrives as
// statusMessage(), an empty text clearing the last one.
//
//   ConnectionKeeper keeper(device);
//   connect(&keeper, &ConnectionKeeper::statusMessage, statusBar(), ...);
//   keeper.connectByUser();   // or keeper.connectWhenPresent() for unattended logging
class ConnectionKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr int PollMs = 1000; // a missed hot-plug notice still finds the meter again
    static constexpr int MaxPauseMs = 16000;

    explicit ConnectionKeeper(CP2110* device, QObject* parent = nullptr); // device: not owned

    // Off: a lost meter is not waited for, and a wait under way ends.
    void setReconnectEnabled(bool on);
    bool reconnectEnabled() const { return reconnectOn; }

    // The user's Connect: opens now, waiting for the bridge's own deadline at most once, and
    // says why when it fails. False when nothing opened.
    bool connectByUser();
    // The user's Disconnect or the window's close: never followed by a reconnect.
    void disconnectByUser();
    // Connects as soon as a bridge is there, trying in the background until one opens.
    void connectWhenPresent();
    // True while a lost meter is awaited or a bridge is awaited for --connect.
    bool isWaiting() const { return connectOnArrival || !awaitedSerial.isEmpty(); }

signals:
    void statusMessage(const QString& text);

private slots:
    void slotOpened();
    void slotClosed();
    void slotRefreshed(int count);
    void slotOpenFailed(int status);

private:
    void tryNow();
    void stopWaiting();
    QString failureText(int status) const;

    CP2110* device;
    QTimer pollTimer;
    QDeadlineTimer nextTry; // failed tries are not repeated before it expires
    int pauseMs = 0;
    bool reconnectOn = true;
    bool connectOnArrival = false;
    bool closingByUser = false;
    QString openSerial;    // of the bridge open now, or last open
    QString awaitedSerial; // non-empty while waiting for a lost meter to return
    QString triedPath;     // of the bridge the last background try opened
};

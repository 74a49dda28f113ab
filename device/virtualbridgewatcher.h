// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// Watches the folder of virtual bridges (one "*.sock" Unix socket per virtual meter) for
// sockets that appear and disappear. A new socket counts once someone listens on it: the file
// exists a moment before its meter listens, and the bridge library lists live sockets only.
// A killed virtual meter leaves its socket file behind, so the one bridge that is open is also
// probed about once a second.
class VirtualBridgeWatcher : public QObject
{
    Q_OBJECT
public:
    // Creates the folder (0700) when missing. Stays inert if it cannot be used, or fails the
    // bridge library's trust checks (hiduart_virtual.h).
    explicit VirtualBridgeWatcher(QObject* parent = nullptr);

    QString folder() const { return dir; }
    bool isActive() const { return watcher != nullptr; }

    // Probes `path` while it is set and lies in the folder; an empty path stops probing.
    void setProbedPath(const QString& path);

    // True when nobody listens on the socket any more (connection refused, or no such file).
    static bool isDead(const QString& socketPath);

    static constexpr int ProbeIntervalMs = 1000;
    // A new socket file is checked this often, this many times, for a listener.
    static constexpr int PendingIntervalMs = 50;
    static constexpr int PendingChecks = 40;

signals:
    void socketAdded(const QString& path);
    void socketRemoved(const QString& path);
    void socketDead(const QString& path);

private:
    static QString virtualFolder();
    static bool prepareFolder(const QString& path);
    // A meter restarted under the same name replaces its file, and the file system may hand
    // the new one the old inode: identify a file by inode and change time together.
    using FileId = QPair<quint64, qint64>;
    QHash<QString, FileId> scan() const;
    void rescan();
    void probe();
    void checkPending();

    QString dir;
    QHash<QString, FileId> sockets;
    QHash<QString, int> pending; // new socket files not yet listening -> checks left
    QString probedPath;
    QFileSystemWatcher* watcher = nullptr; // child
    QTimer* probeTimer = nullptr;          // child
    QTimer* pendingTimer = nullptr;        // child
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <sys/types.h>

// A process of another local user ("nobody", uid 65534) that serves a bridge socket, as an
// attacker on the same machine would. The tests run as root; the child drops to that uid.
class OtherUser
{
public:
    static constexpr uid_t Uid = 65534;

    OtherUser() = default;
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // Creates `folder` (mode 0755) as the other user, then listens at `socketPath` in it.
    bool serveInOwnFolder(const QString& folder, const QString& socketPath);
    // Binds `socketPath` while still root (so it can sit in our private folder), then drops to
    // the other user and listens: whoever connects finds a peer of that uid.
    bool serveInOurFolder(const QString& socketPath);

private:
    bool run(const QString& folder, const QString& socketPath, bool bindAsUs);

    pid_t child = -1;
    int stopFd = -1;
};

// Collects what the process writes to standard error meanwhile.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and returns the text.
    QString take();

private:
    int saved = -1;
    int file = -1;
};

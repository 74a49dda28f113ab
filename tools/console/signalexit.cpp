// SPDX-License-Identifier: MIT
#include "signalexit.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One pair for the whole process: the handler can reach only a global.
int fds[2] = {-1, -1}; // [0] read by the event loop, [1] written by the handler

void handler(int signo)
{
    // Signal numbers fit one byte.
    const unsigned char byte = static_cast<unsigned char>(signo);
    const ssize_t unused = ::write(fds[1], &byte, 1);
    (void)unused; // a full pipe already holds a stop request
}

} // namespace

SignalExit::SignalExit(QObject* parent) : QObject(parent)
{
    // The pair is non-blocking, so the handler's write never blocks and the read loop ends when it
    // is empty; if it cannot be made, no handler is installed and both signals keep their default
    // action.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier, SIGNAL(activated(int)), this, SLOT(slotReadable()));
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

SignalExit::~SignalExit()
{
    (void)signal(SIGINT, SIG_DFL);
    (void)signal(SIGTERM, SIG_DFL);
    delete notifier;
    for (int& fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalExit::slotReadable()
{
    unsigned char byte = 0;
    // Reads every queued byte, so several signals give one stopRequested(); the last one's number
    // is kept.
    while (::read(fds[0], &byte, 1) == 1)
        signalNumber = byte;
    emit stopRequested();
}

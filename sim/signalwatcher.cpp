// SPDX-License-Identifier: MIT
#include "signalwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Static because the signal handler is a plain function with no object to reach. Both ends start
// at -1, so the destructor closes only descriptors that pipe2 actually opened.
int SignalWatcher::pipeFds[2] = {-1, -1};

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    // If the pipe cannot be made, no handler is installed and this object never emits
    // quitRequested.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char c;
        // The read end is non-blocking, so this loop drains every pending byte and then stops.
        // Several signals that arrive close together therefore give one emit per wake-up.
        while (::read(pipeFds[0], &c, 1) > 0) {
        }
        emit quitRequested();
    });
    struct sigaction sa = {};
    sa.sa_handler = &SignalWatcher::handle;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    (void)sigaction(SIGINT, &sa, nullptr); // cannot fail for these signals
    (void)sigaction(SIGTERM, &sa, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    (void)std::signal(SIGINT, SIG_DFL); // cannot fail for these signals
    (void)std::signal(SIGTERM, SIG_DFL);
    delete notifier;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatcher::handle(int /*signo*/)
{
    const char c = 1;
    // The handler only calls write(), which POSIX allows inside a signal handler. With O_NONBLOCK,
    // a full pipe drops the byte instead of blocking the interrupted thread.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &c, 1);
}

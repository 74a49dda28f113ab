// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A virtual bridge played by the test itself, for peers the simulator will never be: one that
// floods the host with messages carrying no UART data, one that stops reading, one that listens
// but never accepts. It answers the host's opening handshake (UART enable, configuration) like
// a bridge, then only does what the test asks.
class FakePeer
{
public:
    enum class Mode
    {
        StrayFeatures, // flood() sends feature answers nobody asked for
        EmptyReports,  // flood() sends data reports that carry no bytes
        Deaf,          // reads nothing after opening until drain() is called
        NeverAccepts   // listens and never accepts
    };

    FakePeer() = default;
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    bool start(const QString& socketPath, Mode mode);
    // Fills the listen queue (NeverAccepts): later connections find it full.
    bool fillQueue();
    // Queues up to count flood messages for the opened host at once; returns how many went.
    int flood(int count);
    // Deaf: reads what the host sent since opening; returns its UART byte count.
    int drain();

private:
    void serve();
    bool handshake(int fd);
    bool waitOpened();

    Mode mode = Mode::Deaf;
    int listenFd = -1;
    int connFd = -1;
    int queued[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::atomic<bool> stopping{false};
    std::atomic<bool> opened{false};
    std::thread worker;
};

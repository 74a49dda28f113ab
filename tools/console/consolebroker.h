// SPDX-License-Identifier: MIT
#pragma once

#include "mqttcommandline.h"

#include <QObject>
#include <QTextStream>
#include <memory>

class MqttPublisher;
struct Reading;

// The logger's broker: publishes what the logger writes, and says on standard error when the
// broker comes, goes or the backlog is full. At start it waits a bounded time for the first
// answer, so that a wrong address or password ends the logger with its own exit code.
//
//   ConsoleBroker broker(options.mqtt, bridgeSerial);
//   const int code = broker.connectAtStart();   // Running, or an exit code
//   broker.publish(reading);
class ConsoleBroker : public QObject
{
    Q_OBJECT
public:
    enum ExitCode
    {
        Running = -1,
        Unreachable = 10,
        CredentialsRefused = 11,
        CertificateRejected = 12,
        BadSettings = 13
    };

    ConsoleBroker(const MqttCommandLine& options, const QString& serial);
    ~ConsoleBroker() override;

    int connectAtStart();
    void publish(const Reading& reading);
    void setDeviceId(const QString& id);

private slots:
    void slotConnected();
    void slotConnectFailed(int failure, const QString& message);
    void slotConnectionLost(const QString& message);
    void slotBacklogFull(bool full);

private:
    const MqttCommandLine options;
    std::unique_ptr<MqttPublisher> publisher;
    QTextStream messages;
    int lastFailure = 0;
    bool wasConnected = false;
    bool starting = false;
};

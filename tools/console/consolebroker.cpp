// SPDX-License-Identifier: MIT
#include "consolebroker.h"

#include "mqttpublisher.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>

// With an error from the command line no publisher is made: publish and setDeviceId then do
// nothing, and connectAtStart prints the error and returns BadSettings.
ConsoleBroker::ConsoleBroker(const MqttCommandLine& options, const QString& serial)
    : options(options), messages(stderr)
{
    if (!options.error.isEmpty())
        return;
    publisher = std::make_unique<MqttPublisher>(options.settings, serial);
    connect(publisher.get(), &MqttPublisher::connected, this, &ConsoleBroker::slotConnected);
    connect(publisher.get(), &MqttPublisher::connectFailed, this,
            &ConsoleBroker::slotConnectFailed);
    connect(publisher.get(), &MqttPublisher::connectionLost, this,
            &ConsoleBroker::slotConnectionLost);
    connect(publisher.get(), &MqttPublisher::backlogFullChanged, this,
            &ConsoleBroker::slotBacklogFull);
}

ConsoleBroker::~ConsoleBroker() = default;

int ConsoleBroker::connectAtStart()
{
    if (!publisher) {
        messages << options.error << Qt::endl;
        return BadSettings;
    }
    publisher->start();
    // With no wait, the outcome of start is left to the slots, which report failures as they come.
    if (options.waitSeconds <= 0.0)
        return Running;
    // Waits for the first answer only; later attempts run while the meter is logged.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(publisher.get(), &MqttPublisher::connected, &loop, &QEventLoop::quit);
    // An unreachable broker may be starting too: it is tried again until the time is up.
    connect(publisher.get(), &MqttPublisher::connectFailed, &loop, [&loop](int failure) {
        if (failure != MqttPublisher::Unreachable)
            loop.quit();
    });
    // Rounded up to whole milliseconds: 2.5 s gives 2500 ms, and 0.0004 s still gives 1 ms instead
    // of 0.
    timeout.start(int(std::ceil(options.waitSeconds * 1000.0)));
    // While starting is set, slotConnectFailed leaves out the line about keeping readings, since a
    // failure during this wait may end the logger.
    starting = true;
    loop.exec();
    starting = false;
    // The slots, run inside the loop, set wasConnected and lastFailure; a timeout with no failure
    // seen leaves lastFailure at 0 and takes the default branch.
    if (wasConnected)
        return Running;
    switch (lastFailure) {
    case MqttPublisher::CredentialsRefused:
        return CredentialsRefused;
    case MqttPublisher::CertificateRejected:
        return CertificateRejected;
    case MqttPublisher::StoreFailed:
        return BadSettings;
    default:
        messages << "The broker " << options.settings.address.url()
                 << " could not be reached within " << options.waitSeconds << " s." << Qt::endl;
        return Unreachable;
    }
}

void ConsoleBroker::publish(const Reading& reading)
{
    if (publisher)
        publisher->publish(reading);
}

void ConsoleBroker::setDeviceId(const QString& id)
{
    if (publisher)
        publisher->setDeviceId(id);
}

void ConsoleBroker::slotConnected()
{
    wasConnected = true;
    // Clearing lastFailure lets the same failure be reported again once it recurs after a
    // connection.
    lastFailure = 0;
    messages << "Broker connected: " << options.settings.address.url() << ", topic "
             << publisher->topic() << Qt::endl;
}

void ConsoleBroker::slotConnectFailed(int failure, const QString& message)
{
    // Retries come every few seconds: the same failure is said once.
    if (failure != lastFailure) {
        messages << "Cannot publish to " << options.settings.address.url() << ": "
                 << MqttPublisher::describe(failure) << " (" << message << ").";
        if (!starting || options.waitSeconds <= 0.0)
            messages << " Readings are kept until it can be reached.";
        messages << Qt::endl;
    }
    // Stored even when unchanged, so retries that keep failing the same way stay silent;
    // Unreachable, then CredentialsRefused, then Unreachable are all three said.
    lastFailure = failure;
}

void ConsoleBroker::slotConnectionLost(const QString& message)
{
    // Marks the loss as Unreachable, so retries that then fail as unreachable are not said again.
    lastFailure = MqttPublisher::Unreachable;
    messages << "Broker lost (" << message << "); readings are kept until it is back." << Qt::endl;
}

void ConsoleBroker::slotBacklogFull(bool full)
{
    // Integer division into mebibytes: a 64 MiB bound shows 64, one below 1 MiB shows 0.
    if (full)
        messages << "Broker backlog full (" << options.settings.backlogBytes / (qint64(1024) * 1024)
                 << " MB): new readings are written here but no longer kept for the broker."
                 << Qt::endl;
    else
        messages << "Broker backlog below its bound again: readings are kept for the broker."
                 << Qt::endl;
}

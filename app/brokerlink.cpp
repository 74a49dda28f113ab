// SPDX-License-Identifier: MIT
#include "brokerlink.h"

#include "brokersettings.h"
#include "mqttpublisher.h"
#include "options.h"
#include "reading.h"

#include <QLabel>
#include <QStatusBar>

// The label is added to the status bar as a permanent widget, which reparents it there, so it
// stays on the right beside any temporary message.
BrokerLink::BrokerLink(QStatusBar* statusBar, QObject* parent)
    : QObject(parent), statusBar(statusBar), stateLabel(new QLabel)
{
    stateLabel->setObjectName(QStringLiteral("brokerLabel"));
    // Plain text, so broker names and error messages shown in the label are never read as rich
    // text.
    stateLabel->setTextFormat(Qt::PlainText);
    statusBar->addPermanentWidget(stateLabel);
}

BrokerLink::~BrokerLink() = default;

void BrokerLink::load(const Options& o)
{
    // The URL is trimmed just as in setUrl, so the same URL typed later with spaces around it
    // compares equal and does not restart the publisher.
    brokerUrl = o.mqttUrl.trimmed();
    prefix = o.mqttPrefix;
    backlogMB = o.mqttBacklogMB;
    caFile = o.mqttCaFile;
    certFile = o.mqttCertFile;
    keyFile = o.mqttKeyFile;
    user = o.mqttUser;
    passwordFile = o.mqttPasswordFile;
    insecure = o.mqttInsecure;
    // The publisher is rebuilt even if nothing changed; with no URL or no open bridge, restart()
    // leaves none.
    restart();
}

void BrokerLink::saveTo(Options& o) const
{
    o.mqttUrl = brokerUrl;
    o.mqttPrefix = prefix;
    o.mqttBacklogMB = backlogMB;
    o.mqttCaFile = caFile;
    o.mqttCertFile = certFile;
    o.mqttKeyFile = keyFile;
    o.mqttUser = user;
    o.mqttPasswordFile = passwordFile;
    o.mqttInsecure = insecure;
}

void BrokerLink::setUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    // The same URL keeps the running publisher and what it holds for the broker.
    if (trimmed == brokerUrl)
        return;
    BrokerAddress address;
    QString error;
    // An empty URL is not parsed: it is taken, and restart() then stops publishing. A URL that
    // fails to parse keeps the old URL and publisher.
    if (!trimmed.isEmpty() && !address.parse(trimmed, &error)) {
        statusBar->showMessage(tr("Broker not changed: %1").arg(error));
        return;
    }
    brokerUrl = trimmed;
    restart();
}

void BrokerLink::setSerial(const QString& openSerial)
{
    // The same serial is skipped only while a publisher runs; with none, reopening the same bridge
    // tries again.
    if (openSerial == serial && current)
        return;
    serial = openSerial;
    restart();
}

// A publisher for the broker and the open bridge, or none; the old one ends first (it says
// offline and keeps what the broker has not taken for the next start).
void BrokerLink::restart()
{
    current.reset();
    // Cleared so the new publisher's first failure reaches the status bar even if it matches the
    // old one's.
    lastFailure = 0;
    showState(QString());
    if (brokerUrl.isEmpty() || serial.isEmpty())
        return;
    BrokerSettings settings;
    QString error;
    if (!settings.address.parse(brokerUrl, &error)) {
        showState(tr("Broker: not used"));
        statusBar->showMessage(tr("Broker not used: %1").arg(error));
        return;
    }
    settings.prefix = prefix;
    settings.caFile = caFile;
    settings.certFile = certFile;
    settings.keyFile = keyFile;
    settings.username = user;
    settings.insecure = insecure;
    // Megabytes to bytes, never below 1: 0.5 MB gives 524288 bytes, while 0 or a negative value
    // gives 1.
    settings.backlogBytes = qMax<qint64>(1, qint64(backlogMB * 1024 * 1024));
    bool usable = true;
    // A password file takes the place of the environment; if it cannot be read, error says why and
    // usable is false.
    if (!passwordFile.isEmpty())
        usable = BrokerSettings::readPasswordFile(passwordFile, &settings.password, &error);
    else
        settings.password = BrokerSettings::passwordFromEnvironment();
    if (!usable || !settings.check(&error)) {
        showState(tr("Broker: not used"));
        statusBar->showMessage(tr("Broker not used: %1").arg(error));
        return;
    }
    current = std::make_unique<MqttPublisher>(settings, serial);
    // The lambdas run with this as context, and destroying the publisher in reset() drops its
    // connections.
    connect(current.get(), &MqttPublisher::connected, this, [this] {
        lastFailure = 0;
        showState(tr("Broker: connected"));
    });
    connect(current.get(), &MqttPublisher::connectFailed, this,
            [this](int failure, const QString& message) {
                showState(tr("Broker: %1, readings kept").arg(MqttPublisher::describe(failure)));
                // The label follows every failure, but the status bar message comes only when the
                // kind of failure changes, so a broker that keeps refusing for the same reason is
                // not repeated on each retry.
                if (failure != lastFailure)
                    statusBar->showMessage(
                        tr("Broker %1: %2 (%3)")
                            .arg(brokerUrl, MqttPublisher::describe(failure), message));
                lastFailure = failure;
            });
    connect(current.get(), &MqttPublisher::connectionLost, this, [this](const QString& message) {
        // A lost connection counts as Unreachable, so an Unreachable failure right after it adds
        // no second message.
        lastFailure = MqttPublisher::Unreachable;
        showState(tr("Broker: lost, readings kept"));
        statusBar->showMessage(tr("Broker %1 lost: %2").arg(brokerUrl, message));
    });
    connect(current.get(), &MqttPublisher::backlogFullChanged, this, [this](bool full) {
        if (full) {
            showState(tr("Broker backlog full"));
            statusBar->showMessage(tr("Broker backlog full (%1 MB): new readings are recorded "
                                      "but no longer kept for the broker.")
                                       .arg(backlogMB));
        } else {
            showState(tr("Broker: backlog draining"));
        }
    });
    // The id is kept across restarts, so one the meter sent before the publisher existed is still
    // passed on.
    if (!deviceId.isEmpty())
        current->setDeviceId(deviceId);
    showState(tr("Broker: connecting"));
    current->start();
}

void BrokerLink::publish(const Reading& reading)
{
    // With no publisher the reading is dropped here, not queued.
    if (current)
        current->publish(reading);
}

void BrokerLink::setDeviceId(const QString& id)
{
    // Stored even with no publisher, so restart() can give it to the next one.
    deviceId = id;
    if (current)
        current->setDeviceId(id);
}

void BrokerLink::showState(const QString& text)
{
    stateLabel->setText(text);
}

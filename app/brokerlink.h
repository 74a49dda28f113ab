// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class MqttPublisher;
class QLabel;
class QStatusBar;
struct Options;
struct Reading;

// The window's broker: its settings in options.ini, a publisher for the bridge that is open,
// and what the status bar says about it. Publishing never waits: a broker that is away or a
// full backlog is shown, and recording goes on.
//
//   broker = new BrokerLink(statusBar(), this);
//   broker->load(options);                        // from options.ini
//   broker->setSerial(device->openedSerial());    // on every open
//   broker->publish(reading);                     // beside the journal
class BrokerLink : public QObject
{
    Q_OBJECT
public:
    BrokerLink(QStatusBar* statusBar, QObject* parent);
    ~BrokerLink() override;

    void load(const Options& options);
    // Writes its values into the options that will be saved.
    void saveTo(Options& options) const;

    QString url() const { return brokerUrl; }
    // From the Option dialog: empty stops publishing; a URL that cannot be used is said in
    // the status bar and leaves the broker as it was.
    void setUrl(const QString& url);
    // The open bridge: the topics are named after it.
    void setSerial(const QString& serial);
    void publish(const Reading& reading);
    void setDeviceId(const QString& id);

    MqttPublisher* publisher() const { return current.get(); }

private:
    void restart();
    void showState(const QString& text);

    QStatusBar* statusBar;
    QLabel* stateLabel;
    QString brokerUrl;
    QString prefix;
    double backlogMB = 100.0;
    QString caFile, certFile, keyFile, user, passwordFile;
    bool insecure = false;
    QString serial;
    QString deviceId;
    std::unique_ptr<MqttPublisher> current;
    int lastFailure = 0;
};

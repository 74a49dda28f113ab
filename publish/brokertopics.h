// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The three topics of one meter, named after its bridge's serial number:
// <prefix>/<serial>/reading, <prefix>/<serial>/status and <prefix>/<serial>/id. Characters
// that would change the topic's meaning (/, +, #) or that no topic may hold are replaced by
// an underscore, so that any serial the bridge reports gives one level.
//
//   const BrokerTopics topics(QStringLiteral("lx5310"), QStringLiteral("0001A2B3"));
//   publish(topics.reading(), payload);   // lx5310/0001A2B3/reading
class BrokerTopics
{
public:
    BrokerTopics(const QString& prefix, const QString& serial);

    QString reading() const { return base + QStringLiteral("/reading"); }
    QString status() const { return base + QStringLiteral("/status"); }
    QString id() const { return base + QStringLiteral("/id"); }
    // The serial as it appears in the topics.
    QString level() const { return serialLevel; }

    static QString levelOf(const QString& serial);

private:
    QString serialLevel;
    QString base;
};

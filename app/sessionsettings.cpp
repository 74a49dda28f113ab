// SPDX-License-Identifier: MIT
#include "sessionsettings.h"

#include "brokerlink.h"
#include "connectionkeeper.h"
#include "optiondialog.h"
#include "options.h"
#include "recorder.h"

#include <QCheckBox>
#include <QLineEdit>

SessionSettings::SessionSettings(ConnectionKeeper* keeper, Recorder* recorder, BrokerLink* broker)
    : keeper(keeper), recorder(recorder), broker(broker)
{
}

void SessionSettings::load(const Options& options)
{
    keeper->setReconnectEnabled(options.reconnect);
    recorder->setJournalEnabled(options.journal);
    recorder->setLimits(LimitCheck(options.lowerLimit, options.upperLimit));
    broker->load(options);
}

void SessionSettings::saveTo(Options& options) const
{
    options.reconnect = keeper->reconnectEnabled();
    options.journal = recorder->journalEnabled();
    options.lowerLimit = recorder->limits().lower();
    options.upperLimit = recorder->limits().upper();
    broker->saveTo(options);
}

void SessionSettings::show(OptionDialog& dialog) const
{
    dialog.setLimits(recorder->limits());
    dialog.journalCheck->setChecked(recorder->journalEnabled());
    dialog.reconnectCheck->setChecked(keeper->reconnectEnabled());
    dialog.brokerEdit->setText(broker->url());
}

// A broker URL that cannot be used is said in the status bar and changes nothing.
void SessionSettings::take(const OptionDialog& dialog)
{
    recorder->setLimits(dialog.limits());
    recorder->setJournalEnabled(dialog.journalCheck->isChecked());
    keeper->setReconnectEnabled(dialog.reconnectCheck->isChecked());
    broker->setUrl(dialog.brokerEdit->text());
}

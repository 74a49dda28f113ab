// SPDX-License-Identifier: MIT
#include "sessionsettings.h"

#include "brokerlink.h"
#include "connectionkeeper.h"
#include "lx5310.h"
#include "optiondialog.h"
#include "options.h"
#include "optionsstore.h"
#include "recorder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextStream>

SessionSettings::SessionSettings(LX5310* dmm, ConnectionKeeper* keeper, Recorder* recorder,
                                 BrokerLink* broker)
    : dmm(dmm), keeper(keeper), recorder(recorder), broker(broker)
{
}

Options SessionSettings::load(const QString& path)
{
    // Each note from the store is printed on its own line of stderr before the values are used.
    const OptionsStore::Loaded loaded = OptionsStore::load(path);
    for (const QString& note : loaded.notes)
        QTextStream(stderr) << note << Qt::endl;
    // The loaded values go straight into the objects that use them. The whole set is returned, so
    // the caller keeps its own fields.
    apply(loaded.options);
    return loaded.options;
}

// The broker reads its own fields from the options itself.
void SessionSettings::apply(const Options& options)
{
    dmm->setSamplePoints(options.samplePoints);
    dmm->setSampleRate(options.sampleRate);
    dmm->setSkipRepeat(options.skipRepeat);
    keeper->setReconnectEnabled(options.reconnect);
    recorder->setJournalEnabled(options.journal);
    recorder->setLimits(LimitCheck(options.lowerLimit, options.upperLimit));
    broker->load(options);
}

// options is a copy. The values in effect in the objects overwrite its fields, and the broker adds
// its own, so the caller's Options stays as it was passed.
bool SessionSettings::save(const QString& path, Options options) const
{
    options.samplePoints = dmm->samplePoints();
    options.sampleRate = dmm->sampleRate();
    options.skipRepeat = dmm->skipRepeat();
    options.reconnect = keeper->reconnectEnabled();
    options.journal = recorder->journalEnabled();
    options.lowerLimit = recorder->limits().lower();
    options.upperLimit = recorder->limits().upper();
    broker->saveTo(options);
    if (OptionsStore::save(path, options))
        return true;
    QTextStream(stderr) << "options.ini could not be written." << Qt::endl;
    return false;
}

// Each control is filled from the live objects rather than from options.ini, so the dialog shows
// what is in effect now.
void SessionSettings::show(OptionDialog& dialog) const
{
    dialog.pointsSpin->setValue(dmm->samplePoints());
    dialog.rateSpin->setValue(dmm->sampleRate());
    dialog.skipCheck->setChecked(dmm->skipRepeat());
    dialog.setLimits(recorder->limits());
    dialog.journalCheck->setChecked(recorder->journalEnabled());
    dialog.reconnectCheck->setChecked(keeper->reconnectEnabled());
    dialog.brokerEdit->setText(broker->url());
}

// The driver takes rate, skip and points in this order. A broker URL that cannot be used is said
// in the status bar and changes nothing.
void SessionSettings::take(const OptionDialog& dialog)
{
    dmm->setSampleRate(dialog.rateSpin->value());
    dmm->setSkipRepeat(dialog.skipCheck->isChecked());
    dmm->setSamplePoints(dialog.pointsSpin->value());
    recorder->setLimits(dialog.limits());
    recorder->setJournalEnabled(dialog.journalCheck->isChecked());
    keeper->setReconnectEnabled(dialog.reconnectCheck->isChecked());
    broker->setUrl(dialog.brokerEdit->text());
}

// SPDX-License-Identifier: MIT
#pragma once

class BrokerLink;
class ConnectionKeeper;
class LX5310;
class OptionDialog;
class Recorder;
struct Options;
class QString;

// The settings the window keeps: the driver's sampling options, the limits, the journal, the
// reconnect switch and the broker. They live in the objects that use them; this moves them
// between those objects, options.ini and the Option dialog.
//
//   SessionSettings settings{dmm, keeper, recorder, broker};
//   Options o = settings.load(path);   // at start-up; o keeps the window's own values
//   settings.show(dialog);        // before the dialog runs
//   settings.take(dialog);        // when it was accepted
class SessionSettings
{
public:
    SessionSettings(LX5310* dmm, ConnectionKeeper* keeper, Recorder* recorder, BrokerLink* broker);

    // A value of options.ini that fails its check gives its default, with a note on stderr.
    Options load(const QString& path);
    // options holds the window's own values; the rest is added. False, said on stderr, when the
    // file could not be written.
    bool save(const QString& path, Options options) const;
    void show(OptionDialog& dialog) const;
    void take(const OptionDialog& dialog);

private:
    void apply(const Options& options);
    LX5310* dmm; // none owned
    ConnectionKeeper* keeper;
    Recorder* recorder;
    BrokerLink* broker;
};

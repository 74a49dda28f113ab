// SPDX-License-Identifier: MIT
#pragma once

class BrokerLink;
class ConnectionKeeper;
class OptionDialog;
class Recorder;
struct Options;

// The settings the window keeps beside the sampling options: the limits, the journal, the
// reconnect switch and the broker. They live in the objects that use them; this moves them
// between those objects, options.ini and the Option dialog.
//
//   SessionSettings settings{keeper, recorder, broker};
//   settings.load(options);       // at start-up
//   settings.show(dialog);        // before the dialog runs
//   settings.take(dialog);        // when it was accepted
class SessionSettings
{
public:
    SessionSettings(ConnectionKeeper* keeper, Recorder* recorder, BrokerLink* broker);

    void load(const Options& options);
    void saveTo(Options& options) const;
    void show(OptionDialog& dialog) const;
    void take(const OptionDialog& dialog);

private:
    ConnectionKeeper* keeper; // none owned
    Recorder* recorder;
    BrokerLink* broker;
};

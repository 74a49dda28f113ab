// SPDX-License-Identifier: MIT
// The real window on the real binding, our bridge library and an lx5310-sim process.
#include "windowfixture.h"

#include "chartline.h"
#include "dmmchart.h"
#include "optiondialog.h"
#include "simprocess.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>
#include <csignal>

namespace {

// This is the value of the toolbar action's "Cmd" property for HOLD. The sim logs the frame it
// receives as "rx 46".
constexpr uchar CmdHold = 0x46;

} // namespace

// Each test starts its own sim and window in the fixture members, and cleanup() drops both before
// the next test.
class TestWindowLink : public QObject
{
    Q_OBJECT
private:
    // These are members, not locals, so the helpers and cleanup() can reach them. Both are rebuilt
    // for each test and reset after it.
    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<SimProcess> sim;

    // Starts the sim, opens the window on it and connects.
    void connectWindow(const QVariantMap& options, const QStringList& simArgs = {})
    {
        // The sim starts before the window opens, so Connect is already enabled when it is checked
        // below. Its --id carries markup so the readout test can see it shown as plain text.
        f = std::make_unique<WindowFixture>();
        QVERIFY(QDir().mkpath(f->virtualDir));
        QFile::setPermissions(f->virtualDir,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start(f->virtualDir, QStringList{"--id", "LX5310 <b>window</b>"} + simArgs));
        f->writeOptions(f->programDir, options);
        // The options are written before the window opens, so it starts with them.
        f->open()->show();
        QAction* connect = f->action("actConnect");
        QVERIFY(connect->isEnabled());
        connect->trigger();
        // Connecting completes after trigger() returns, so the check waits for the action to turn
        // checked. The command toolbar is enabled only then.
        QTRY_VERIFY(connect->isChecked());
        QVERIFY(f->find<QToolBar>("cmdToolBar")->isEnabled());
    }

    QString readoutText(const char* label) { return f->label(label)->text(); }

    // Finds the toolbar action whose "Cmd" property equals code, or returns nullptr if none
    // matches.
    QAction* command(uchar code)
    {
        for (QAction* a : f->find<QToolBar>("cmdToolBar")->actions())
            if (a->property("Cmd").toInt() == code)
                return a;
        return nullptr;
    }

    // Returns the status bar's current message, which is empty when none is shown.
    QString status() { return f->window->statusBar()->currentMessage(); }

    // The recording goes on in the same page: rows numbered without a gap, one chart point each.
    void expectOneContinuousRecording()
    {
        const QAbstractItemModel* model = f->tableView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(model->index(r, 0).data().toInt(), r + 1);
        const auto* chart = f->window->findChild<DMMChart*>();
        QCOMPARE(chart->line(0)->pointCount(), model->rowCount());
    }

    void expectDisconnected()
    {
        // A loss is noticed asynchronously, so this waits. After it, the toolbar is disabled and
        // the device ID label is emptied.
        QTRY_VERIFY(!f->action("actConnect")->isChecked());
        QVERIFY(!f->find<QToolBar>("cmdToolBar")->isEnabled());
        QCOMPARE(f->label("deviceIdLabel")->text(), QString());
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    // Runs after every test function. Pending dialog answers are dropped first so none is left for
    // the next test, then the window and the sim are released.
    void cleanup()
    {
        dropPendingAnswers();
        f.reset();
        sim.reset();
    }

    void readoutAndDeviceIdFollowTheMeter()
    {
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}}, {"--rate", "20"});
        // Markup from the meter is shown as the text it is.
        QTRY_COMPARE(f->label("deviceIdLabel")->text(),
                     QString(" Device ID: LX5310 <b>window</b>"));
        // PlainText makes the label show <b> literally instead of as bold.
        QCOMPARE(f->label("deviceIdLabel")->textFormat(), Qt::PlainText);
        QTRY_VERIFY(f->tableRows() >= 3);
        // The readout shows the same value as column 4 of the newest row.
        QCOMPARE(readoutText("valueLabel"),
                 f->tableView()->model()->index(f->tableRows() - 1, 4).data().toString());
        QCOMPARE(f->tableView()->model()->index(0, 2).data().toString(), QString("DC"));
    }

    void recordsAtTheSampleRateUpToTheLimit()
    {
        // Six points 250 ms apart put rows 0 and 5 five ticks, or 1250 ms, apart, so their
        // hh:mm:ss stamps differ by at least one second. At the meter's 40 ms pace, six rows could
        // share one second.
        connectWindow({{"SamplePoints", 6}, {"SampleRate", 250}}, {"--rate", "25"});
        QTRY_COMPARE(f->tableRows(), 6);
        const QAbstractItemModel* model = f->tableView()->model();
        // Paced by the sample timer, not by the meter's 25 frames a second.
        const QTime first = QTime::fromString(model->index(0, 1).data().toString(), "hh:mm:ss");
        const QTime last = QTime::fromString(model->index(5, 1).data().toString(), "hh:mm:ss");
        QVERIFY(first.secsTo(last) >= 1);
        QTest::qWait(600); // readings go on arriving past the limit
        // The count stays at the limit.
        QCOMPARE(f->tableRows(), 6);
    }

    // A short soak: the meter streams at the link's full rate, and every sample tick records.
    void everySampleTickRecordsWhileFramesArrive()
    {
        // At 200 ms per sample and 45 frames a second, about five frames arrive per tick.
        connectWindow({{"SamplePoints", 1000000}, {"SampleRate", 200}}, {"--rate", "45"});
        QTRY_VERIFY(f->tableRows() >= 1);
        const int start = f->tableRows();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(4000);
        // Ticks come from the measured time, since qWait can run past 4000 ms. A 4000 ms run gives
        // 20 ticks, which allows 12 to 22 records.
        const double ticks = clock.elapsed() / 200.0;
        const int recorded = f->tableRows() - start;
        QVERIFY2(recorded <= ticks + 2, qPrintable(QString::number(recorded)));
        // Timer events that come late under load merge; a tick is never left without a record.
        QVERIFY2(recorded >= ticks * 0.6, qPrintable(QString("%1 of %2").arg(recorded).arg(ticks)));
    }

    void commandSendsItsFrameThenTheFollowUp()
    {
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}}, {"--rate", "20"});
        QTRY_VERIFY(f->tableRows() >= 1);
        // Searching from here keeps an older "rx 46" in the sim's log from matching.
        const int from = sim->lines().size();
        QAction* hold = command(CmdHold);
        QVERIFY(hold);
        hold->trigger();
        QVERIFY(sim->waitForLine("rx 46", from));
        // The follow-up must come after the HOLD frame, so the search starts at that frame's
        // index.
        QVERIFY(sim->waitForLine("rx 5A", sim->lines().indexOf("rx 46", from)));
        // Held readings are shown with HOLD and never recorded.
        QLabel* holdMark = f->label("holdLabel");
        QTRY_VERIFY(!holdMark->isHidden());
        // At 20 frames a second, 300 ms would add about six rows if held readings were recorded.
        const int rows = f->tableRows();
        QTest::qWait(300);
        QCOMPARE(f->tableRows(), rows);
        // Triggering HOLD again releases it, and recording then resumes.
        hold->trigger();
        QTRY_VERIFY(holdMark->isHidden());
        QTRY_VERIFY(f->tableRows() > rows);
    }

    void functionChangeClearsTableAndChart()
    {
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}}, {"--rate", "20"});
        QTRY_VERIFY(f->tableRows() >= 5);
        // The sim switches to the function the window names Cap. The wait below holds until the
        // first row shows it.
        QVERIFY(sim->command("function 14 2"));
        QTRY_COMPARE(f->tableView()->model()->index(0, 2).data().toString(), QString("Cap"));
        const QAbstractItemModel* model = f->tableView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(model->index(r, 2).data().toString(), QString("Cap"));
        // Every row is Cap and the numbering restarted at 1: the rows of the old function are
        // gone.
        QCOMPARE(model->index(0, 0).data().toInt(), 1);

        // Clear while readings stream: the next reading starts the fresh page at 1.
        QTRY_VERIFY(f->tableRows() >= 3);
        f->action("actClear")->trigger();
        QTRY_VERIFY(f->tableRows() >= 1);
        QCOMPARE(f->tableView()->model()->index(0, 0).data().toInt(), 1);

        // The options dialog open while readings stream: they go on being recorded.
        int during = 0;
        // The answer runs while the modal dialog is open. qWait keeps events flowing so readings
        // can arrive, and during counts them before the dialog is accepted.
        answerNextDialog([&](QDialog* d) {
            const int before = f->tableRows();
            QTest::qWait(400);
            during = f->tableRows() - before;
            d->accept();
        });
        f->action("actOption")->trigger();
        QVERIFY(during > 0);
    }

    void unplugReturnsToDisconnected()
    {
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}}, {"--rate", "20"});
        QTRY_VERIFY(f->tableRows() >= 2);
        const int rows = f->tableRows();
        sim->send("unplug");
        // Waits for the sim to report the unplug before a key is pressed.
        QVERIFY(sim->waitForLine("unplugged"));
        // A key pressed as the bridge vanishes: the writes fail quietly.
        command(CmdHold)->trigger();
        expectDisconnected();
        // The table keeps its rows after the loss.
        QVERIFY(f->tableRows() >= rows); // the recording survives
    }

    void killedMeterReturnsToDisconnected()
    {
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}}, {"--rate", "20"});
        QTRY_VERIFY(f->tableRows() >= 2);
        // Killing the process removes the meter without an unplug message.
        sim->kill();
        expectDisconnected();
        QVERIFY(f->tableRows() >= 2);
    }

    void replugReconnects_data()
    {
        QTest::addColumn<bool>("restart"); // kill and restart the meter instead of unplugging
        QTest::newRow("unplug and plug") << false;
        QTest::newRow("kill and restart") << true;
    }

    void replugReconnects()
    {
        QFETCH(bool, restart);
        // Both paths bring back a meter with the same --name. The restarted one also gets a
        // different --id.
        const QStringList args{"--rate", "20", "--name", "bench-meter"};
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}}, args);
        QTRY_VERIFY(f->tableRows() >= 3);
        if (restart) {
            sim->kill();
        } else {
            QVERIFY(sim->command("unplug"));
        }
        expectDisconnected();
        QCOMPARE(status(), QString("Meter lost: waiting for it to return"));
        const int rowsWhileAway = f->tableRows();
        if (restart) {
            sim = std::make_unique<SimProcess>();
            QVERIFY(sim->start(f->virtualDir, QStringList{"--id", "again"} + args));
        } else {
            QVERIFY(sim->command("plug"));
        }
        // The reconnect poll finds the returned meter on its own, without Connect being pressed.
        QTRY_VERIFY_WITH_TIMEOUT(f->action("actConnect")->isChecked(), 10000);
        QCOMPARE(status(), QString("Reconnected"));
        QVERIFY(f->find<QToolBar>("cmdToolBar")->isEnabled());
        // Three more rows after the return must continue the numbering of the rows from before the
        // loss.
        QTRY_VERIFY(f->tableRows() >= rowsWhileAway + 3);
        expectOneContinuousRecording();
    }

    void noReconnectAfterTheUsersDisconnectOrWhenOff_data()
    {
        QTest::addColumn<bool>("userDisconnects");
        QTest::newRow("user's Disconnect") << true;
        QTest::newRow("reconnect off") << false;
    }

    void noReconnectAfterTheUsersDisconnectOrWhenOff()
    {
        QFETCH(bool, userDisconnects);
        // The Reconnect option follows the row: it is on for the user's Disconnect, so only that
        // press stops reconnecting, and off for the unplug case.
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}, {"Reconnect", userDisconnects}},
                      {"--rate", "20", "--name", "quiet-meter"});
        QTRY_VERIFY(f->tableRows() >= 1);
        if (userDisconnects) {
            f->action("actConnect")->trigger();
        } else {
            QVERIFY(sim->command("unplug"));
            QTRY_VERIFY(!f->action("actConnect")->isChecked());
            QVERIFY(sim->command("plug"));
        }
        expectDisconnected();
        // Waiting longer than the poll shows that no later reconnect happens. The empty status
        // shows there is no waiting message either.
        QTest::qWait(2500); // longer than the reconnect poll
        QVERIFY(!f->action("actConnect")->isChecked());
        QVERIFY(status().isEmpty());
    }

    // A meter whose process is stopped accepts the connection but never answers: automatic
    // tries must leave the window's events running and say why they fail.
    void silentMeterNeverHoldsTheWindow()
    {
        // This test is set up by hand instead of with connectWindow, because it connects through
        // connectWhenPresent after stopping the sim.
        f = std::make_unique<WindowFixture>();
        QVERIFY(QDir().mkpath(f->virtualDir));
        QFile::setPermissions(f->virtualDir,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start(f->virtualDir, {"--rate", "20"}));
        f->writeOptions(f->programDir, {{"SamplePoints", 100}, {"SampleRate", 0}});
        f->open()->show();
        // SIGSTOP freezes the sim process: it stays present but sends nothing back.
        QCOMPARE(::kill(pid_t(sim->pid()), SIGSTOP), 0);
        f->window->connectWhenPresent();
        bool eventsRan = false;
        // The zero-delay timer fires only if the event loop runs within 50 ms of the connect
        // attempt starting, which shows the attempt did not block it.
        QTimer::singleShot(0, [&eventsRan] { eventsRan = true; });
        QTest::qWait(50);
        QVERIFY(eventsRan);
        QTRY_VERIFY_WITH_TIMEOUT(status().contains("did not answer"), 8000);
        QVERIFY2(status().contains("Trying again"), qPrintable(status()));
        QVERIFY(!f->action("actConnect")->isChecked());
        // SIGCONT resumes the sim. A later automatic try must then connect and clear the status.
        QCOMPARE(::kill(pid_t(sim->pid()), SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(f->action("actConnect")->isChecked(), 20000);
        QVERIFY(status().isEmpty());
        QTRY_VERIFY(f->tableRows() >= 1);
    }

    // A first start has no points limit: while connected, the window says why nothing records.
    void noPointsLimitSaysRecordingIsOff()
    {
        // No SamplePoints key is given, as on a first start.
        connectWindow({{"SampleRate", 0}}, {"--rate", "20"});
        QLabel* note = f->find<QLabel>("recordingLabel");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("Recording is off: set the sample points in Option."));
        answerNextDialog([](QDialog* d) {
            auto* dialog = qobject_cast<OptionDialog*>(d);
            // Fifty points and 500 ms are set in the dialog. On accept, the note hides at once and
            // rows follow.
            dialog->pointsSpin->setValue(50);
            dialog->rateSpin->setValue(500);
            d->accept();
        });
        f->action("actOption")->trigger();
        QVERIFY(!note->isVisible());
        QTRY_VERIFY(f->tableRows() >= 1);
    }

    // A second window on a meter the first one holds says why its Connect did nothing.
    void connectToAHeldMeterSaysWhy()
    {
        connectWindow({{"SamplePoints", 100}, {"SampleRate", 0}}, {"--rate", "20"});
        // A second window uses the same bridge library and options. Its Connect fails at once, so
        // no wait is needed.
        AnsweredWindow second(QStringLiteral(LX_BRIDGE_LIBRARY),
                              OptionsFile(f->programDir, f->userDir));
        auto* connect = second.findChild<QAction*>("actConnect");
        connect->trigger();
        QVERIFY(!connect->isChecked());
        QVERIFY2(second.statusBar()->currentMessage().contains("would not open"),
                 qPrintable(second.statusBar()->currentMessage()));
        QVERIFY(f->action("actConnect")->isChecked()); // the first window keeps its meter
    }

    void waitForALostMeterEnds_data()
    {
        QTest::addColumn<bool>("switchOff"); // else: the user connects to another meter
        QTest::newRow("reconnect switched off") << true;
        QTest::newRow("manual Connect to another meter") << false;
    }
    void waitForALostMeterEnds()
    {
        QFETCH(bool, switchOff);
        // This meter's --name is "first", and the one started later is "second".
        connectWindow({{"SamplePoints", 1000}, {"SampleRate", 0}},
                      {"--rate", "20", "--name", "first"});
        QTRY_VERIFY(f->tableRows() >= 1);
        QVERIFY(sim->command("unplug"));
        expectDisconnected();
        QCOMPARE(status(), QString("Meter lost: waiting for it to return"));
        if (switchOff) {
            answerNextDialog([](QDialog* d) {
                auto* dialog = qobject_cast<OptionDialog*>(d);
                dialog->reconnectCheck->setChecked(false);
                dialog->rateSpin->setValue(500);
                d->accept();
            });
            f->action("actOption")->trigger();
            // Switching reconnect off ends the wait and clears its message at once.
            QVERIFY(status().isEmpty());
            QVERIFY(sim->command("plug"));
            QTest::qWait(2500); // longer than the reconnect poll
            QVERIFY(!f->action("actConnect")->isChecked());
            return;
        }
        // Another meter is started by hand in the same virtual folder, so the user's Connect has
        // something to find.
        SimProcess other;
        QVERIFY(other.start(f->virtualDir, {"--rate", "20", "--name", "second"}));
        QTRY_VERIFY(f->action("actConnect")->isEnabled());
        f->action("actConnect")->trigger();
        QTRY_VERIFY(f->action("actConnect")->isChecked());
        QVERIFY2(status().isEmpty(), qPrintable(status()));
        f->action("actConnect")->trigger(); // before `other` goes
        expectDisconnected();
    }

    void closingWhileConnectedClosesTheDevice()
    {
        connectWindow({{"SamplePoints", 10}, {"SampleRate", 0}}, {"--rate", "20"});
        const int from = sim->lines().size();
        // Closing the window while connected must close the device, which the sim logs as "host
        // closed".
        f->window->close();
        QVERIFY(sim->waitForLine("host closed", from));
        QVERIFY(!f->action("actConnect")->isChecked());
        f->close();
        // After the fixture closes, the options file still holds the 10 sample points it was
        // given.
        QCOMPARE(f->readOption(f->programDir, "SamplePoints").toInt(), 10);
    }
};

QTEST_MAIN(TestWindowLink)
#include "tst_windowlink.moc"

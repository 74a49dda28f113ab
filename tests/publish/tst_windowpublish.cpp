// SPDX-License-Identifier: MIT
// The window publishing its recorded readings when options.ini or the Option dialog names a
// broker: the real window on lx5310-sim and a private mosquitto.
#include "brokerprocess.h"
#include "optiondialog.h"
#include "simprocess.h"
#include "testsupport.h"
#include "windowfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStatusBar>
#include <QtTest>

namespace {

// Upper bound for every QTRY_*_WITH_TIMEOUT here; the broker connection and publishing happen
// asynchronously, so each check polls for up to 20 s instead of failing on its first look.
constexpr int WaitMs = 20000;
// The leading "lab" matches the MqttPrefix the publishing tests write to options.ini; "reading",
// "id" and "status" are appended to it for each topic checked.
const QString Topic = QStringLiteral("lab/lx5310-sim/");

} // namespace

// Each test gets a fresh window, simulator and broker directory from init(), and cleanup() closes
// the window before it drops the subscriber and broker, then the simulator.
class TstWindowPublish : public QObject
{
    Q_OBJECT
private:
    // The window under test with its temporary folders and option helpers; recreated by init() for
    // every test.
    std::unique_ptr<WindowFixture> f;
    // Started in init() with the id "LX5310 window", which the publishing test later expects under
    // the id topic.
    std::unique_ptr<SimProcess> sim;
    // Only constructed in init(); the process starts in startBroker(), so the backlog test runs
    // with nothing listening.
    std::unique_ptr<BrokerProcess> broker;
    // Created only by startBroker(), so it stays null in tests that never start a broker.
    std::unique_ptr<SubscriberProcess> subscriber;

    // Called before the window opens or gets a URL, so the subscriber on lab/# is listening before
    // anything is published.
    void startBroker()
    {
        QVERIFY(broker->start());
        subscriber = std::make_unique<SubscriberProcess>();
        QVERIFY(subscriber->start(broker->port(), QStringLiteral("lab/#")));
    }

    // The options are written before open(), so the window starts with them already in place.
    void openWindow(const QVariantMap& options)
    {
        f->writeOptions(f->programDir, options);
        f->open()->show();
    }

    // Fails at once if Connect is disabled; otherwise triggers it and polls until the action shows
    // checked.
    void connectMeter()
    {
        QAction* connect = f->action("actConnect");
        QVERIFY(connect->isEnabled());
        connect->trigger();
        QTRY_VERIFY(connect->isChecked());
    }

    // Empty while no broker is set, as optionDialogSetsTheBroker checks before opening the dialog.
    QString brokerState() { return f->label("brokerLabel")->text(); }

    // Every recorded row arrives as a payload with the table's number and value text.
    void expectTableAtSubscriber(int rows)
    {
        // Both the table and the subscriber fill asynchronously, so each must reach the row count
        // before anything is compared.
        QTRY_VERIFY_WITH_TIMEOUT(f->tableRows() >= rows, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber->payloads(Topic + "reading").size() >= rows, WaitMs);
        const QList<QByteArray> payloads = subscriber->payloads(Topic + "reading");
        const QAbstractItemModel* model = f->tableView()->model();
        // Payloads are matched to table rows by index, so payload 0 must be table row 0: the
        // broker has to be set before the first reading is recorded.
        for (int r = 0; r < rows; ++r) {
            const QJsonObject o = QJsonDocument::fromJson(payloads.at(r)).object();
            QCOMPARE(o.value("row").toInt(), model->index(r, 0).data().toInt());
            // The payload's text is compared with the table cell trimmed of surrounding spaces.
            QCOMPARE(o.value("text").toString(), model->index(r, 4).data().toString().trimmed());
            QCOMPARE(o.value("function").toString(), model->index(r, 2).data().toString());
        }
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void init()
    {
        f = std::make_unique<WindowFixture>();
        QVERIFY(QDir().mkpath(f->virtualDir));
        QFile::setPermissions(f->virtualDir,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sim = std::make_unique<SimProcess>();
        // The simulator serves the directory created above.
        QVERIFY(sim->start(f->virtualDir, {"--rate", "30", "--id", "LX5310 window"}));
        QVERIFY(QDir().mkpath(f->tmp.filePath("broker")));
        // Only the broker's folder is prepared here; tests that publish start it through
        // startBroker().
        broker = std::make_unique<BrokerProcess>(f->tmp.filePath("broker"));
    }
    void cleanup()
    {
        // Drops any dialog answer a test queued but did not use, so it cannot answer a dialog in
        // the next test.
        dropPendingAnswers();
        f->close();
        subscriber.reset();
        broker.reset();
        // sim is null when init() stopped at a failed QVERIFY before creating it.
        if (sim)
            QVERIFY(sim->quit());
        sim.reset();
        f.reset();
    }

    void publishesWhenOptionsNameABroker()
    {
        startBroker();
        openWindow({{"SamplePoints", 1000},
                    {"SampleRate", 0},
                    {"MqttUrl", broker->url()},
                    {"MqttPrefix", "lab"}});
        connectMeter();
        // The label must show the connection before rows are checked.
        QTRY_COMPARE_WITH_TIMEOUT(brokerState(), QString("Broker: connected"), WaitMs);
        expectTableAtSubscriber(15);
        // An exact one-element list: the id is published once, not per reading.
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(Topic + "id"),
                                  QList<QByteArray>{"LX5310 window"}, WaitMs);
        // Closing the window must leave exactly two status payloads, online then offline, with
        // nothing after them.
        f->close();
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(Topic + "status"),
                                  (QList<QByteArray>{"online", "offline"}), WaitMs);
        // The URL from the options is still in options.ini after the window closed.
        QCOMPARE(f->readOption(f->programDir, "MqttUrl").toString(), broker->url());
    }

    // The Option dialog's field: a bad URL is refused with a message, a good one starts
    // publishing and is kept in options.ini.
    void optionDialogSetsTheBroker()
    {
        startBroker();
        openWindow({{"SamplePoints", 1000}, {"SampleRate", 0}, {"MqttPrefix", "lab"}});
        connectMeter();
        // Rows are recorded before any broker is set; the later checks show these rows are not
        // sent.
        QTRY_VERIFY(f->tableRows() >= 3);
        QCOMPARE(brokerState(), QString());
        // A marker that only the dialog handler can overwrite; it proves the handler ran and that
        // the field showed empty.
        QString shown = QStringLiteral("unset");
        // shown is compared right after trigger(), so the dialog is opened and answered within
        // trigger().
        answerNextDialog(
            [&shown](QDialog* d) {
                auto* dialog = qobject_cast<OptionDialog*>(d);
                shown = dialog->brokerEdit->text();
                // A URL with an http scheme: the window refuses it, reports "Broker not changed"
                // and keeps no broker.
                dialog->brokerEdit->setText(QStringLiteral("http://127.0.0.1:1"));
                dialog->accept();
            },
            "OptionDialog");
        f->action("actOption")->trigger();
        QCOMPARE(shown, QString());
        QVERIFY2(f->window->statusBar()->currentMessage().startsWith("Broker not changed"),
                 qPrintable(f->window->statusBar()->currentMessage()));

        const QString url = broker->url();
        // Set inside the handler to the row count at the moment the URL is entered, just before
        // the dialog is accepted.
        int rowsAtSet = -1;
        answerNextDialog(
            [url, &rowsAtSet, this](QDialog* d) {
                qobject_cast<OptionDialog*>(d)->brokerEdit->setText(url);
                rowsAtSet = f->tableRows();
                d->accept();
            },
            "OptionDialog");
        f->action("actOption")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(brokerState(), QString("Broker: connected"), WaitMs);
        const int connectedAt = f->tableRows();
        QTRY_VERIFY_WITH_TIMEOUT(subscriber->payloads(Topic + "reading").size() >= 5, WaitMs);
        // Published from the moment the broker was set (kept while it connected): the rows
        // after that, in order.
        const QList<QByteArray> payloads = subscriber->payloads(Topic + "reading");
        const auto row = [](const QByteArray& p) {
            return QJsonDocument::fromJson(p).object().value("row").toInt();
        };
        // Worked case: set at 40 rows and connected at 43, firstRow must be 40 or 41; rows made
        // while connecting are kept, so it cannot exceed connectedAt + 1.
        const int firstRow = row(payloads.first());
        QVERIFY2(firstRow >= rowsAtSet && firstRow <= rowsAtSet + 1 && firstRow <= connectedAt + 1,
                 qPrintable(QString("%1 (set at %2, connected at %3)")
                                .arg(firstRow)
                                .arg(rowsAtSet)
                                .arg(connectedAt)));
        // No gaps or repeats: payload i carries row firstRow + i.
        for (int i = 1; i < payloads.size(); ++i)
            QCOMPARE(row(payloads.at(i)), firstRow + i);
        f->close();
        // The URL entered in the dialog is written to options.ini by the time the window has
        // closed.
        QCOMPARE(f->readOption(f->programDir, "MqttUrl").toString(), url);
    }

    // Nobody at the address and a tiny backlog: the status bar says so, recording goes on.
    void fullBacklogIsShownAndRecordingGoesOn()
    {
        // A free port with no broker on it and a 0.02 MB backlog, so unsent readings fill the
        // queue quickly.
        openWindow(
            {{"SamplePoints", 1000},
             {"SampleRate", 0},
             {"MqttUrl", QStringLiteral("mqtt://127.0.0.1:%1").arg(BrokerProcess::freePort())},
             {"MqttBacklogMB", 0.02}});
        connectMeter();
        // The label first reports the unreachable broker, then switches to the full backlog.
        QTRY_VERIFY_WITH_TIMEOUT(brokerState().startsWith("Broker: broker unreachable"), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(brokerState(), QString("Broker backlog full"), WaitMs);
        QVERIFY(f->window->statusBar()->currentMessage().startsWith("Broker backlog full"));
        const int atFull = f->tableRows();
        // Recording goes on: the table grows by at least 20 rows after the backlog is full.
        QTRY_VERIFY_WITH_TIMEOUT(f->tableRows() >= atFull + 20, WaitMs);
    }
};

QTEST_MAIN(TstWindowPublish)
#include "tst_windowpublish.moc"

// SPDX-License-Identifier: MIT
#include "eventcounter.h"
#include "repaintpacer.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int IntervalMs = 300;

// A window of two labels, shown and painted, whose paints are counted from then on.
struct PacedWindow
{
    explicit PacedWindow(int intervalMs = IntervalMs) : pacer(&window, intervalMs)
    {
        auto* layout = new QVBoxLayout(&window);
        for (QLabel* label : {&first, &second}) {
            label->setText(QStringLiteral("0.000"));
            layout->addWidget(label);
            counter.watch(label);
        }
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!pacer.holding());
        if (intervalMs <= 1000)
            QTest::qWait(intervalMs); // a quiet spell: the next change is painted at once
        counter.paints.clear();
    }

    int paints(QLabel* label) const { return counter.paints.value(label); }

    QWidget window;
    QLabel first;
    QLabel second;
    RepaintPacer pacer;
    EventCounter counter;
};
} // namespace

class TstRepaintPacer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // A change after a quiet spell is painted at once; what changes within the interval after
    // it is held, then painted in one pass, each widget once, showing its latest text.
    void changesWithinTheIntervalArePaintedTogether()
    {
        PacedWindow paced;
        QSignalSpy repainting(&paced.pacer, &RepaintPacer::repainting);
        QElapsedTimer clock;
        clock.start();
        paced.first.setText(QStringLiteral("1.000"));
        QCoreApplication::processEvents();
        QCOMPARE(paced.paints(&paced.first), 1);
        QVERIFY(!paced.pacer.holding());
        QCOMPARE(repainting.count(), 1); // told before each repaint that goes ahead

        for (int i = 2; i <= 5; ++i) {
            paced.first.setText(QString::number(i) + QStringLiteral(".000"));
            paced.second.setText(QString::number(i) + QStringLiteral(".500"));
            QCoreApplication::processEvents();
        }
        if (clock.elapsed() < IntervalMs) {
            QVERIFY(paced.pacer.holding());
            QCOMPARE(paced.paints(&paced.first), 1);
            QCOMPARE(paced.paints(&paced.second), 0);
        }
        QTRY_COMPARE(paced.paints(&paced.second), 1);
        QVERIFY(clock.elapsed() >= IntervalMs);
        QCOMPARE(repainting.count(), 2);
        QCOMPARE(paced.paints(&paced.first), 2);
        QTest::qWait(2 * IntervalMs);
        QCOMPARE(paced.paints(&paced.first), 2);
        QCOMPARE(paced.paints(&paced.second), 1);
        QVERIFY(!paced.pacer.holding());

        // What reached the screen is what the labels say now.
        QLabel fresh(QStringLiteral("5.500"));
        fresh.resize(paced.second.size());
        QCOMPARE(paced.window.grab(paced.second.geometry()).toImage(), fresh.grab().toImage());
    }

    // Mouse or keyboard input lifts the hold: the window answers the user at once, however long
    // the interval.
    void userInputLiftsTheHold()
    {
        PacedWindow paced(60 * 1000); // the window was painted just now
        paced.second.setText(QStringLiteral("2.000"));
        QCoreApplication::processEvents();
        QVERIFY(paced.pacer.holding());
        QCOMPARE(paced.paints(&paced.second), 0);

        QTest::mouseMove(paced.window.windowHandle(), QPoint(10, 10));
        QTRY_COMPARE_WITH_TIMEOUT(paced.paints(&paced.second), 1, 5000);
        QVERIFY(!paced.pacer.holding());
    }

    // A window closed while a repaint is held neither paints nor trips over the held request.
    void closingWhileHoldingIsHarmless()
    {
        auto paced = std::make_unique<PacedWindow>();
        paced->first.setText(QStringLiteral("1.000"));
        QCoreApplication::processEvents();
        paced->second.setText(QStringLiteral("2.000"));
        QCoreApplication::processEvents();
        QVERIFY(paced->pacer.holding());
        paced->window.close();
        QTest::qWait(2 * IntervalMs);
        QCOMPARE(paced->paints(&paced->second), 0);
        paced.reset();
        QTest::qWait(IntervalMs);
    }
};

QTEST_MAIN(TstRepaintPacer)
#include "tst_repaintpacer.moc"

// SPDX-License-Identifier: MIT
#include "eventcounter.h"
#include "steadyscrollbar.h"
#include "testsupport.h"

#include <QTest>

namespace {
// A range that grows by one while the value follows it, as a table's at its bottom does.
void grow(QScrollBar& bar, int maximum)
{
    bar.setRange(0, maximum);
    bar.setValue(maximum);
}
} // namespace

class TstSteadyScrollBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // After every step the bar shows what a plain scroll bar with the same range and value
    // shows, whether or not it repainted.
    void looksLikeAPlainScrollBar_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("a short table") << 0 << 40;
        QTest::newRow("a long table") << 100000 << 100040;
    }

    void looksLikeAPlainScrollBar()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        SteadyScrollBar steady(Qt::Vertical);
        QScrollBar plain(Qt::Vertical);
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&steady), &plain}) {
            bar->setPageStep(10);
            bar->resize(16, 200);
            grow(*bar, from);
            bar->show();
            QVERIFY(QTest::qWaitForWindowExposed(bar));
        }
        for (int maximum = from + 1; maximum <= to; ++maximum) {
            grow(steady, maximum);
            grow(plain, maximum);
            QCoreApplication::processEvents();
            QCOMPARE(steady.grab().toImage(), plain.grab().toImage());
        }
    }

    // With many rows the handle stays put for many of them: the bar is not repainted, until
    // the value leaves the end.
    void repaintsOnlyWhenItsLookChanges()
    {
        SteadyScrollBar bar(Qt::Vertical);
        bar.setPageStep(10);
        bar.resize(16, 200);
        grow(bar, 100000);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        EventCounter counter;
        counter.watch(&bar);
        const auto paints = [&counter, &bar] { return counter.paints.value(&bar); };
        for (int maximum = 100001; maximum <= 100020; ++maximum) {
            grow(bar, maximum);
            QCoreApplication::processEvents();
        }
        QCOMPARE(paints(), 0);
        bar.setValue(0);
        QTRY_VERIFY(paints() > 0);
    }
};

QTEST_MAIN(TstSteadyScrollBar)
#include "tst_steadyscrollbar.moc"

#include "chartscale.h"
#include "testsupport.h"
#include <QTest>
class TstChartScale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void t() { QCOMPARE(ChartScale::xStep(0.32), 250); }
};
QTEST_MAIN(TstChartScale)
#include "tst_chartscale.moc"

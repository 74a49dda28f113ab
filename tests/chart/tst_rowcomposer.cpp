// SPDX-License-Identifier: MIT
#include "rowcomposer.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <QVector>
#include <climits>

namespace {
const QRgb background = qRgb(255, 255, 255);
const QRgb curve = qRgb(255, 0, 0);
const QRgb guard = qRgb(1, 2, 3);

using Compose = void (*)(QRgb*, const int*, const int*, int, int, QRgb, QRgb);
} // namespace

Q_DECLARE_METATYPE(Compose)

// Both builds of the row loop against the rule itself, on widths that do and do not fill the
// vector registers, with empty, one-row and full spans, on the rows where spans start and end.
class TstRowComposer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void rowsFollowTheSpans_data()
    {
        QTest::addColumn<Compose>("compose");
        QTest::addColumn<int>("width");
        for (int width : {1, 3, 8, 17, 64, 921}) {
            QTest::addRow("narrow, %d", width) << Compose(&RowComposer::composeNarrow) << width;
            QTest::addRow("wide, %d", width) << Compose(&RowComposer::composeWide) << width;
            QTest::addRow("chosen, %d", width) << Compose(&RowComposer::compose) << width;
        }
    }
    void rowsFollowTheSpans()
    {
        QFETCH(Compose, compose);
        QFETCH(int, width);
        QRandomGenerator random(static_cast<quint32>(width));
        QVector<int> top(width);
        QVector<int> bottom(width);
        for (int x = 0; x < width; ++x) {
            switch (x % 5) {
            case 0: // empty, as the renderer marks it
                top[x] = INT_MAX;
                bottom[x] = INT_MIN;
                break;
            case 1: // empty the other way round
                top[x] = 30;
                bottom[x] = 10;
                break;
            case 2: // one row
                top[x] = bottom[x] = int(random.bounded(40));
                break;
            case 3: // the whole height and beyond
                top[x] = -5;
                bottom[x] = 100;
                break;
            default:
                top[x] = int(random.bounded(40));
                bottom[x] = top[x] + int(random.bounded(20));
            }
        }
        QVector<QRgb> row(width + 2);
        for (int y = 0; y < 40; ++y) {
            row.fill(guard);
            compose(row.data() + 1, top.constData(), bottom.constData(), width, y, background,
                    curve);
            QCOMPARE(row.first(), guard);
            QCOMPARE(row.last(), guard);
            for (int x = 0; x < width; ++x) {
                const bool held = top[x] <= y && y <= bottom[x];
                if (row[x + 1] != (held ? curve : background))
                    QFAIL(qPrintable(QString("row %1, column %2").arg(y).arg(x)));
            }
        }
    }
};

QTEST_MAIN(TstRowComposer)
#include "tst_rowcomposer.moc"

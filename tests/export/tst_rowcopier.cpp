// SPDX-License-Identifier: MIT
#include "generatedmodel.h"
#include "rowcopier.h"
#include "testsupport.h"

#include <QStandardItemModel>
#include <QTest>
#include <functional>
#include <memory>

namespace {
// A table of `rows` rows whose cells read "r<row>c<column>".
std::unique_ptr<QStandardItemModel> table(int rows, int columns = 3)
{
    auto model = std::make_unique<QStandardItemModel>(rows, columns);
    for (int r = 0; r < rows; ++r) {
        // Cell (5, 0) reads "r5c0", the text expected() builds for row 5.
        for (int c = 0; c < columns; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    }
    return model;
}

// Collects column 0 of every copied row, the column that expected() describes.
QStringList column0(const RowSnapshot& rows)
{
    QStringList texts;
    for (qint64 r = 0; r < rows.rowCount(); ++r)
        texts.append(rows.cell(r, 0));
    return texts;
}

QStringList expected(int rows)
{
    QStringList texts;
    for (int r = 0; r < rows; ++r)
        texts.append(QStringLiteral("r%1c0").arg(r));
    return texts;
}
} // namespace

// The copy of the rows at one moment, made a slice at a time.
class TstRowCopier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Whatever happens to the model after a first slice, the copy ends as the rows were.
    void copyShowsTheRowsAsTheyWere_data()
    {
        // Each row holds a change made to the 100-row model after the first 10 rows have been
        // copied.
        QTest::addColumn<std::function<void(QStandardItemModel&)>>("change");
        using Change = std::function<void(QStandardItemModel&)>;
        QTest::newRow("nothing") << Change([](QStandardItemModel&) {});
        QTest::newRow("rows appended") << Change(
            [](QStandardItemModel& m) { m.appendRow(new QStandardItem(QStringLiteral("late"))); });
        QTest::newRow("rows removed (Clear)")
            << Change([](QStandardItemModel& m) { m.removeRows(0, m.rowCount()); });
        QTest::newRow("reset") << Change([](QStandardItemModel& m) { m.clear(); });
        QTest::newRow("row inserted among them") << Change([](QStandardItemModel& m) {
            // Row 5 lies inside the slice already copied, so every later row shifts by one in the
            // model, but the copy must not shift.
            m.insertRow(5, new QStandardItem(QStringLiteral("between")));
        });
        QTest::newRow("rows moved")
            << Change([](QStandardItemModel& m) { m.moveRows({}, 0, 3, {}, 50); });
        QTest::newRow("sorted (layout change)")
            << Change([](QStandardItemModel& m) { m.sort(0, Qt::DescendingOrder); });
        // The copy must still hold column 0 and column 2 of every row.
        QTest::newRow("column removed") << Change([](QStandardItemModel& m) { m.removeColumn(0); });
    }
    // After the first slice, 90 rows remain, so slices of 7 take 13 calls, and the last call
    // copies 6.
    void copyShowsTheRowsAsTheyWere()
    {
        QFETCH(std::function<void(QStandardItemModel&)>, change);
        auto model = table(100);
        // The empty model in front shows that a model without rows adds nothing to the total of
        // 100.
        auto empty = std::make_unique<QStandardItemModel>(0, 3);
        RowCopier copier({empty.get(), model.get()});
        QCOMPARE(copier.total(), qint64(100));
        copier.copy(10);
        QCOMPARE(copier.copied(), qint64(10));
        change(*model);
        // The intact check ends the loop if the copier reports damage, and the QVERIFY below then
        // fails.
        while (!copier.atEnd() && copier.intact())
            copier.copy(7);
        QVERIFY(copier.intact());
        QCOMPARE(copier.copied(), qint64(100));
        QCOMPARE(column0(copier.rows()), expected(100));
        QCOMPARE(copier.rows().cell(99, 2), QStringLiteral("r99c2"));
    }

    // Deleted without a word: the copy stops there rather than read freed memory.
    void modelDeletedUnannounced()
    {
        // Twenty rows from each model make 40 in all, yet only the first model's 20 are expected
        // in the copy.
        auto first = table(20);
        auto second = std::make_unique<GeneratedModel>(20);
        RowCopier copier({first.get(), second.get()});
        copier.copy(5);
        second.reset();
        // With the second model gone, the copy holds exactly the first model's 20 rows and no
        // more.
        copier.copyAll();
        QVERIFY(!copier.intact());
        QCOMPARE(copier.copied(), qint64(20));
        QCOMPARE(column0(copier.rows()), expected(20));
    }

    // A copier made from a finished snapshot has nothing left to copy and reports the snapshot's
    // cells as given.
    void readyCopy()
    {
        RowSnapshot rows;
        rows.appendRow({QStringLiteral("a"), QString()});
        RowCopier copier(std::move(rows));
        QVERIFY(copier.atEnd());
        QVERIFY(copier.intact());
        QCOMPARE(copier.rows().cell(0, 0), QStringLiteral("a"));
        // Column counts are per row, and the null second cell still counts as a column.
        QCOMPARE(copier.rows().columnCount(0), 2);
    }
};

// Lets QTest hold std::function values in the change column.
Q_DECLARE_METATYPE(std::function<void(QStandardItemModel&)>)

QTEST_MAIN(TstRowCopier)
#include "tst_rowcopier.moc"

// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "dmmmodel.h"
#include "rangeitem.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Compared as a plain int because data() returns the alignment as QMetaType::Int, as alignment()
// checks.
constexpr int alignCenter = 132; // Qt::AlignHCenter | Qt::AlignVCenter

// Sets only function, unit and range; every other RangeItem field keeps its default.
RangeItem makeItem(const QString& function, const QString& unit, int range)
{
    RangeItem item;
    item.function = function;
    item.unit = unit;
    item.range = range;
    return item;
}

// Static so that the item outlives every record given a pointer to it.
const RangeItem& millivolts()
{
    static const RangeItem item = makeItem(QStringLiteral("DC"), QStringLiteral("mV"), 600);
    return item;
}

// Allocated with new and handed to the model, which the clear and destruction tests show deleting
// it; the two raw bytes only fill the constructor argument, and status 0 sets no flags.
DmmData* makeRecord(const QString& text, const QDateTime& time = QDateTime(),
                    const RangeItem* item = &millivolts(), uint32_t status = 0)
{
    auto* record = new DmmData(QByteArray("\xAB\xCD", 2));
    record->setStatus(status);
    record->setItem(item);
    record->setValueText(text);
    record->setTime(time);
    return record;
}

// The unit carries a leading space, which the Unit column returns unchanged.
const RangeItem& volts()
{
    static const RangeItem item = makeItem(QStringLiteral("DC"), QStringLiteral(" V"), 6);
    return item;
}

// Every time falls on the same date, so only the clock part varies between rows.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2024, 3, 9), QTime(h, m, s, ms));
}

// Arguments of one rowsInserted / rowsRemoved emission.
void checkRows(const QList<QVariant>& args, int first, int last)
{
    // A flat table: each signal carries an invalid parent, then the first and the last row.
    QCOMPARE(args.size(), 3);
    QVERIFY(!args.at(0).value<QModelIndex>().isValid());
    QCOMPARE(args.at(1).toInt(), first);
    QCOMPARE(args.at(2).toInt(), last);
}
// Status bit 18, the overload flag also used in overloadTextKeepsSpaces.
constexpr uint32_t Ol = 1u << 18;
using Limit = std::optional<double>;
} // namespace

// Registers std::optional<double> with the meta-type system, so QTest data columns and QFETCH can
// carry Limit values.
Q_DECLARE_METATYPE(std::optional<double>)

class TstDmmModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void newModelIsEmptyWithSixColumns()
    {
        // Page index 0 and page size 10000 are the values most tests use; they feed the number
        // column.
        DMMModel model(0, 10000);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 6);
        QVERIFY(!model.index(0, 0).isValid());
        QCOMPARE(model.metaObject()->className(), "DMMModel");
    }

    void cellsHaveNoChildren()
    {
        DMMModel model(0, 10000);
        model.appendRecord(makeRecord(QStringLiteral("1.000")));
        const QModelIndex cell = model.index(0, 2);
        QVERIFY(cell.isValid());
        // A valid cell reports no rows or columns beneath it, while the root still reports the
        // table's size.
        QCOMPARE(model.rowCount(cell), 0);
        QCOMPARE(model.columnCount(cell), 0);
        QVERIFY(!static_cast<QAbstractItemModel&>(model).hasChildren(cell));
        QCOMPARE(model.rowCount(QModelIndex()), 1);
        QCOMPARE(model.columnCount(QModelIndex()), 6);
    }

    void headers_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        const int h = Qt::Horizontal;
        const int d = Qt::DisplayRole;
        QTest::newRow("0") << 0 << h << d << QVariant(QStringLiteral("NO."));
        QTest::newRow("1") << 1 << h << d << QVariant(QStringLiteral("Time"));
        QTest::newRow("2") << 2 << h << d << QVariant(QStringLiteral("Function"));
        QTest::newRow("3") << 3 << h << d << QVariant(QStringLiteral("Range"));
        QTest::newRow("4") << 4 << h << d << QVariant(QStringLiteral("Value"));
        QTest::newRow("5") << 5 << h << d << QVariant(QStringLiteral("Unit"));
        // Sections outside 0 to 5, the vertical header and every role but display give no header
        // at all.
        QTest::newRow("section 6") << 6 << h << d << QVariant();
        QTest::newRow("section -1") << -1 << h << d << QVariant();
        QTest::newRow("vertical") << 0 << int(Qt::Vertical) << d << QVariant();
        QTest::newRow("tool tip") << 0 << h << int(Qt::ToolTipRole) << QVariant();
        QTest::newRow("alignment") << 3 << h << int(Qt::TextAlignmentRole) << QVariant();
        QTest::newRow("edit") << 3 << h << int(Qt::EditRole) << QVariant();
    }

    void headers()
    {
        QFETCH(int, section);
        QFETCH(int, orientation);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        DMMModel model(0, 10000);
        const QVariant header = model.headerData(section, Qt::Orientation(orientation), role);
        // Validity is compared first, so an unexpected header fails here; type and text are
        // checked only when a header is expected.
        QCOMPARE(header.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(header.userType(), int(QMetaType::QString));
            QCOMPARE(header.toString(), expected.toString());
        }
    }

    void rowNumbers_data()
    {
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("first");
        QTest::newRow("page 0") << 0 << 10000 << 1;
        QTest::newRow("page 1") << 1 << 10000 << 10001;
        // Numbers are pageIndex times pageSize plus row plus 1: page 3 of 50 starts at 3 * 50 + 1
        // = 151.
        QTest::newRow("page 3 of 50") << 3 << 50 << 151;
    }

    void rowNumbers()
    {
        QFETCH(int, pageIndex);
        QFETCH(int, pageSize);
        QFETCH(int, first);
        DMMModel model(pageIndex, pageSize);
        for (int i = 0; i < 3; ++i)
            model.appendRecord(makeRecord(QStringLiteral("1.000")));
        for (int row = 0; row < 3; ++row) {
            const QVariant number = model.data(model.index(row, 0));
            QCOMPARE(number.userType(), int(QMetaType::Int));
            QCOMPARE(number.toInt(), first + row);
        }
    }

    void rowNumberBeyondIntDoesNotWrap()
    {
        // 1000000 pages of 10000 put the first row at 10000000001, beyond the int maximum of
        // 2147483647, so the number is read back with toLongLong().
        DMMModel model(1000000, 10000);
        model.appendRecord(makeRecord(QStringLiteral("1.000")));
        QCOMPARE(model.data(model.index(0, 0)).toLongLong(), 10000000001LL);
    }

    void displayColumns()
    {
        const RangeItem volts = makeItem(QStringLiteral("AC"), QStringLiteral(" V"), 6);
        DMMModel model(0, 10000);
        // The Value column drops the leading plus sign of "+1.234", Range comes back as the int 6,
        // and the Unit keeps its leading space.
        model.appendRecord(makeRecord(QStringLiteral("+1.234"), at(14, 5, 9), &volts));
        const QModelIndex cell = model.index(0, 0);
        QCOMPARE(model.data(cell.siblingAtColumn(1)).toString(), QStringLiteral("14:05:09"));
        QCOMPARE(model.data(cell.siblingAtColumn(2)).toString(), QStringLiteral("AC"));
        const QVariant range = model.data(cell.siblingAtColumn(3));
        QCOMPARE(range.userType(), int(QMetaType::Int));
        QCOMPARE(range.toInt(), 6);
        QCOMPARE(model.data(cell.siblingAtColumn(4)).toString(), QStringLiteral("1.234"));
        QCOMPARE(model.data(cell.siblingAtColumn(5)).toString(), QStringLiteral(" V"));
    }

    void overloadTextKeepsSpaces()
    {
        DMMModel model(0, 10000);
        // Status bit 18: overload.
        model.appendRecord(
            makeRecord(QStringLiteral(" OL "), at(1, 2, 3), &millivolts(), 1u << 18));
        // Unlike the plus sign, the spaces around OL stay in the Value text.
        QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral(" OL "));
        QCOMPARE(model.data(model.index(0, 3)).toInt(), 600);
        QCOMPARE(model.data(model.index(0, 5)).toString(), QStringLiteral("mV"));
    }

    void timeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("afternoon") << at(14, 5, 9) << "14:05:09";
        QTest::newRow("midnight") << at(0, 0, 0) << "00:00:00";
        // Milliseconds are dropped, not rounded: 23:59:59.999 stays 23:59:59.
        QTest::newRow("last second, ms dropped") << at(23, 59, 59, 999) << "23:59:59";
        QTest::newRow("morning") << at(9, 8, 7) << "09:08:07";
        QTest::newRow("noon, no AM/PM") << at(12, 0, 0) << "12:00:00";
        // A null time gives an empty string, which QDateTime::toString() also returns for it, so
        // the cross-check below holds for this row too.
        QTest::newRow("null time") << QDateTime() << "";
    }

    void timeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        DMMModel model(0, 10000);
        model.appendRecord(makeRecord(QStringLiteral("0.000"), time));
        const QString text = model.data(model.index(0, 1)).toString();
        QCOMPARE(text, expected);
        // Every row is also checked against QDateTime's own 24-hour hh:mm:ss text.
        QCOMPARE(text, time.toString(QStringLiteral("hh:mm:ss")));
    }

    // Without limits set, none of these roles yields a value in any column, foreground included.
    void roles_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("edit") << int(Qt::EditRole);
        QTest::newRow("tool tip") << int(Qt::ToolTipRole);
        QTest::newRow("font") << int(Qt::FontRole);
        QTest::newRow("background") << int(Qt::BackgroundRole);
        QTest::newRow("foreground") << int(Qt::ForegroundRole);
        QTest::newRow("decoration") << int(Qt::DecorationRole);
        QTest::newRow("user") << int(Qt::UserRole);
    }

    void roles()
    {
        QFETCH(int, role);
        DMMModel model(0, 10000);
        model.appendRecord(makeRecord(QStringLiteral("1.000"), at(1, 1, 1)));
        for (int column = 0; column < 6; ++column)
            QVERIFY2(!model.data(model.index(0, column), role).isValid(),
                     qPrintable(QString::number(column)));
    }

    void alignment_data()
    {
        QTest::addColumn<int>("column");
        for (int column = 0; column < 6; ++column)
            QTest::newRow(qPrintable(QStringLiteral("column %1").arg(column))) << column;
    }

    void alignment()
    {
        QFETCH(int, column);
        DMMModel model(0, 10000);
        model.appendRecord(makeRecord(QStringLiteral("1.000")));
        model.appendRecord(makeRecord(QStringLiteral("2.000")));
        // Every cell of both rows is centred, not only the first row.
        for (int row = 0; row < 2; ++row) {
            const QVariant align = model.data(model.index(row, column), Qt::TextAlignmentRole);
            QCOMPARE(align.userType(), int(QMetaType::Int));
            QCOMPARE(align.toInt(), alignCenter);
        }
    }

    void outOfRangeCellsAreInvalid_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("row = rowCount") << 2 << 0;
        QTest::newRow("row far below") << 1000 << 3;
        QTest::newRow("column = columnCount") << 0 << 6;
        QTest::newRow("negative row") << -1 << 0;
        QTest::newRow("negative column") << 0 << -1;
    }

    void outOfRangeCellsAreInvalid()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        DMMModel model(0, 10000);
        model.appendRecord(makeRecord(QStringLiteral("1.000")));
        model.appendRecord(makeRecord(QStringLiteral("2.000")));
        // index() refuses these cells; a model index built for a wider model must be refused too.
        DMMModel wide(0, 10000);
        // With 1001 rows, index(1000, 3) is valid in wide, so the foreign index reaches data() as
        // a valid index that the two-row model must still refuse.
        for (int i = 0; i < 1001; ++i)
            wide.appendRecord(makeRecord(QStringLiteral("0")));
        const QModelIndex own = model.index(row, column);
        for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole)})
            QVERIFY(!model.data(own, role).isValid());
        // Only cells that exist in wide give a valid foreign index; a negative row or column, or
        // column 6, is invalid there too.
        if (row >= 0 && column >= 0 && column < 6) {
            const QModelIndex foreign = wide.index(row, column);
            QVERIFY(foreign.isValid());
            for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole)})
                QVERIFY(!model.data(foreign, role).isValid());
        }
    }

    void recordWithoutItemShowsEmptyCells()
    {
        DMMModel model(0, 10000);
        // A record without an item still shows its number, time and value; function, range and
        // unit stay empty, and the alignment is still given.
        model.appendRecord(makeRecord(QStringLiteral("1.000"), at(10, 0, 0), nullptr));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toInt(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("10:00:00"));
        QVERIFY(!model.data(model.index(0, 2)).isValid());
        QVERIFY(!model.data(model.index(0, 3)).isValid());
        QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("1.000"));
        QVERIFY(!model.data(model.index(0, 5)).isValid());
        QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), alignCenter);
    }

    void nullRecordIsRefused()
    {
        DMMModel model(0, 10000);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // A null record is ignored: no row is added and no insertion signal is sent.
        model.appendRecord(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(inserted.count(), 0);
    }

    void cellsAreReadOnly()
    {
        DMMModel model(0, 10000);
        model.appendRecord(makeRecord(QStringLiteral("1.000")));
        const QModelIndex cell = model.index(0, 4);
        const Qt::ItemFlags flags = model.flags(cell);
        QVERIFY(flags.testFlag(Qt::ItemIsEnabled));
        QVERIFY(flags.testFlag(Qt::ItemIsSelectable));
        QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
        // setData() refuses the change, and the cell keeps its value.
        QVERIFY(!model.setData(cell, QStringLiteral("9.999")));
        QCOMPARE(model.data(cell).toString(), QStringLiteral("1.000"));
    }

    void appendEmitsOneInsertionAtTheEnd()
    {
        DMMModel model(0, 10000);
        // The tester checks the model's consistency on every signal it emits and reports failures
        // through QtTest.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy aboutToInsert(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        for (int n = 0; n < 3; ++n) {
            model.appendRecord(makeRecord(QString::number(n)));
            QCOMPARE(model.rowCount(), n + 1);
            QCOMPARE(aboutToInsert.count(), n + 1);
            QCOMPARE(inserted.count(), n + 1);
            // Each append announces exactly its own new row n, with no dataChanged and no reset.
            checkRows(aboutToInsert.at(n), n, n);
            checkRows(inserted.at(n), n, n);
            QCOMPARE(model.data(model.index(n, 4)).toString(), QString::number(n));
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);
    }

    void clearEmitsOneRemovalAndDeletesRecords()
    {
        auto model = std::make_unique<DMMModel>(0, 10000);
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A QPointer turns null when its record is deleted, which lets the test see when the model
        // frees the records.
        QList<QPointer<DmmData>> kept;
        for (int n = 0; n < 4; ++n) {
            kept << makeRecord(QString::number(n));
            model->appendRecord(kept.last());
        }
        QSignalSpy aboutToRemove(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        // The records are still there when the view learns of the removal.
        connect(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [&] {
            for (const auto& record : kept)
                QVERIFY(!record.isNull());
        });
        model->clearRecords();
        QCOMPARE(aboutToRemove.count(), 1);
        QCOMPARE(removed.count(), 1);
        // One removal covers all four rows, 0 to 3; afterwards every record is gone.
        checkRows(aboutToRemove.first(), 0, 3);
        checkRows(removed.first(), 0, 3);
        QCOMPARE(model->rowCount(), 0);
        for (const auto& record : kept)
            QVERIFY(record.isNull());

        // A second clear finds nothing to remove; the model still takes new rows.
        model->clearRecords();
        // The count stays at 1: clearing an empty model emits no removal.
        QCOMPARE(removed.count(), 1);
        model->appendRecord(makeRecord(QStringLiteral("5")));
        // Numbering starts again at 1 after a clear.
        QCOMPARE(model->data(model->index(0, 0)).toInt(), 1);
    }

    void clearOnEmptyModelEmitsNothing()
    {
        DMMModel model(0, 10000);
        QSignalSpy aboutToRemove(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.clearRecords();
        QCOMPARE(aboutToRemove.count(), 0);
        QCOMPARE(removed.count(), 0);
        // No removal and no reset, not even an empty one.
        QCOMPARE(reset.count(), 0);
    }

    void destructionDeletesRecords()
    {
        QList<QPointer<DmmData>> kept;
        {
            DMMModel model(0, 10000);
            for (int n = 0; n < 3; ++n) {
                kept << makeRecord(QString::number(n));
                model.appendRecord(kept.last());
            }
            for (const auto& record : kept)
                QVERIFY(!record.isNull());
        }
        // Leaving the scope destroyed the model, and with it every record it was given.
        for (const auto& record : kept)
            QVERIFY(record.isNull());
    }

    // Rows outside the limits get the marking colour in every column; their texts stay.
    void outOfLimitRowsMarked_data()
    {
        QTest::addColumn<bool>("inVolts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("status");
        QTest::addColumn<Limit>("lower");
        QTest::addColumn<Limit>("upper");
        QTest::addColumn<bool>("marked");
        const Limit none;
        // Texts are read in their item's unit: 1600 mV is 1.6 V, above the upper limit of 1.5.
        QTest::newRow("1600 mV over 1.5 V") << false << "1600" << 0u << none << Limit(1.5) << true;
        QTest::newRow("1500.0 mV at 1.5 V")
            << false << "1500.0" << 0u << Limit(1.5) << Limit(1.5) << false;
        QTest::newRow("1.500 V at 1.5 V")
            << true << "1.500" << 0u << Limit(1.5) << Limit(1.5) << false;
        // 1.499 lies below the lower limit of 1.5.
        QTest::newRow("1.499 V under 1.5 V") << true << "1.499" << 0u << Limit(1.5) << none << true;
        QTest::newRow("1.501 V over 1.5 V") << true << "1.501" << 0u << none << Limit(1.5) << true;
        // On the 6 V range an overload is marked against an upper limit of 5 V but not against one
        // of 10 V.
        QTest::newRow("overload over 5 V") << true << " OL " << Ol << none << Limit(5.0) << true;
        QTest::newRow("overload, upper 10 V")
            << true << " OL " << Ol << none << Limit(10.0) << false;
        // Without any limit nothing is marked, whatever the value.
        QTest::newRow("no limits") << true << "9.999" << 0u << none << none << false;
    }

    void outOfLimitRowsMarked()
    {
        QFETCH(bool, inVolts);
        QFETCH(QString, text);
        QFETCH(uint, status);
        QFETCH(Limit, lower);
        QFETCH(Limit, upper);
        QFETCH(bool, marked);
        DMMModel model(0, 10000);
        model.appendRecord(
            makeRecord(text, at(1, 2, 3), inVolts ? &volts() : &millivolts(), status));
        // The limits are set after the row was appended, so new limits must reach rows that are
        // already there.
        model.setLimits(LimitCheck(lower, upper));
        // Every column of the row gets DMMModel::outOfLimitsColor() or no foreground at all.
        for (int column = 0; column < 6; ++column) {
            const QVariant colour = model.data(model.index(0, column), Qt::ForegroundRole);
            QCOMPARE(colour.isValid(), marked);
            if (marked)
                QCOMPARE(colour.value<QColor>(), DMMModel::outOfLimitsColor());
        }
        // Marking leaves the value text, the unit and the alignment unchanged.
        QCOMPARE(model.data(model.index(0, 4)).toString(), text);
        QCOMPARE(model.data(model.index(0, 5)).toString(), (inVolts ? volts() : millivolts()).unit);
        QCOMPARE(model.data(model.index(0, 4), Qt::TextAlignmentRole).toInt(), alignCenter);
    }

    // New limits re-mark the rows already there with one change notice over the whole table.
    void setLimitsRemarksEveryRowOnce()
    {
        DMMModel model(0, 10000);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // With no rows yet, new limits send no change notice.
        model.setLimits(LimitCheck(Limit(), 1.0));
        QCOMPARE(changed.count(), 0); // nothing to re-mark

        for (const char* text : {"0.5", "1.5", "2.5"})
            model.appendRecord(makeRecord(QLatin1String(text), QDateTime(), &volts()));
        QVERIFY(!model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
        // Under an upper limit of 1.0, 0.5 V is unmarked and 1.5 V is marked.
        QVERIFY(model.data(model.index(1, 0), Qt::ForegroundRole).isValid());

        // Raising the upper limit to 2.0 unmarks 1.5 V and leaves 2.5 V marked; this is announced
        // as one dataChanged from (0,0) to (2,5) for the foreground role only.
        model.setLimits(LimitCheck(Limit(), 2.0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>(), model.index(0, 0));
        QCOMPARE(changed.first().at(1).value<QModelIndex>(), model.index(2, 5));
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{Qt::ForegroundRole});
        QVERIFY(!model.data(model.index(1, 3), Qt::ForegroundRole).isValid());
        QVERIFY(model.data(model.index(2, 3), Qt::ForegroundRole).isValid());
        QCOMPARE(model.limits(), LimitCheck(Limit(), 2.0));

        model.setLimits(LimitCheck(Limit(), 2.0));
        QCOMPARE(changed.count(), 1); // the same limits change nothing
        // A default LimitCheck has no limits, so this change unmarks 2.5 V and sends the second
        // notice.
        model.setLimits(LimitCheck());
        QCOMPARE(changed.count(), 2);
        QVERIFY(!model.data(model.index(2, 3), Qt::ForegroundRole).isValid());
    }

    void recordsByRow()
    {
        DMMModel model(0, 10000);
        DmmData* first = makeRecord(QStringLiteral("1.0"));
        DmmData* second = makeRecord(QStringLiteral("2.0"));
        model.appendRecord(first);
        model.appendRecord(second);
        QCOMPARE(model.record(0), first);
        QCOMPARE(model.record(1), second);
        // Rows outside 0 to rowCount minus 1 give a null pointer.
        QVERIFY(!model.record(-1));
        QVERIFY(!model.record(2));
    }
};

QTEST_GUILESS_MAIN(TstDmmModel)
#include "tst_dmmmodel.moc"

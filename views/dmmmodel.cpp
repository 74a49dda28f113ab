// SPDX-License-Identifier: MIT
#include "dmmmodel.h"

#include "dmmdata.h"
#include "rangeitem.h"
#include "reading.h"
#include "readingcolumns.h"

#include <QDateTime>
#include <QtGlobal>
#include <limits>

namespace {
// Indices as displayData dispatches them; a column that matches no earlier branch falls through to
// the unit text.
enum Column
{
    NumberColumn,
    TimeColumn,
    FunctionColumn,
    RangeColumn,
    ValueColumn,
    UnitColumn
};
constexpr int columns = ReadingColumns::Count;
constexpr int cellAlignment = Qt::AlignHCenter | Qt::AlignVCenter;

// Expects one decimal digit, 0 to 9; for example 7 gives '7'.
inline QChar digit(int n)
{
    return QChar(ushort('0' + n));
}

// Same text as toString("hh:mm:ss"), without parsing the format for every painted cell.
QString clockText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    // Each field is split into tens and units, so 09:05:03 yields '0','9',':','0','5',':','0','3';
    // an invalid time gives an empty string.
    const QTime t = time.time();
    const QChar text[8] = {digit(t.hour() / 10),   digit(t.hour() % 10),   QLatin1Char(':'),
                           digit(t.minute() / 10), digit(t.minute() % 10), QLatin1Char(':'),
                           digit(t.second() / 10), digit(t.second() % 10)};
    return QString(text, 8);
}
} // namespace

DMMModel::DMMModel(int pageIndex, int pageSize, QObject* parent)
    : QAbstractTableModel(parent), pageIndex(pageIndex), pageSize(pageSize)
{
}

DMMModel::~DMMModel()
{
    qDeleteAll(records);
}

// A cell has no children: a valid parent must count 0, or a view would descend into every cell.
int DMMModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : records.size();
}

int DMMModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant DMMModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so these checks keep records.at() and displayData within
    // range.
    if (!index.isValid() || index.row() >= records.size() || index.column() >= columns)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return cellAlignment;
    if (role == Qt::DisplayRole)
        return displayData(index.row(), index.column());
    // The limit test rebuilds a Reading from the record for each cell the view asks about; rows
    // within the limits get no colour and keep the view's default.
    if (role == Qt::ForegroundRole && limits_.isSet() &&
        limits_.isOutside(Reading::fromRecord(*records.at(index.row()), index.row() + 1)))
        return outOfLimitsColor();
    return QVariant();
}

QVariant DMMModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns)
        return QVariant();
    return QString::fromLatin1(ReadingColumns::column(section).tableHeader);
}

void DMMModel::appendRecord(DmmData* record)
{
    if (!record)
        return;
    const int row = records.size();
    // Begin and end wrap the append so attached views learn of exactly one new last row.
    beginInsertRows(QModelIndex(), row, row);
    records.append(record);
    endInsertRows();
}

void DMMModel::clearRecords()
{
    // Without this, beginRemoveRows would be called with a last row of -1.
    if (records.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, records.size() - 1);
    // The records are deleted between begin and end, so views never see rows that point to freed
    // records.
    qDeleteAll(records);
    records.clear();
    endRemoveRows();
}

void DMMModel::setLimits(const LimitCheck& limits)
{
    // Equal limits emit nothing, so repeated calls do not repaint the views.
    if (limits == limits_)
        return;
    limits_ = limits;
    if (!records.isEmpty())
        emit dataChanged(index(0, 0), index(records.size() - 1, columns - 1), {Qt::ForegroundRole});
}

QColor DMMModel::outOfLimitsColor()
{
    return QColor(0xD0, 0x10, 0x10);
}

const DmmData* DMMModel::record(int row) const
{
    return row >= 0 && row < records.size() ? records.at(row) : nullptr;
}

QVariant DMMModel::displayData(int row, int column) const
{
    // The row was already checked by data(), which is the only caller.
    const DmmData* record = records.at(row);
    if (column == NumberColumn)
        return rowNumber(row);
    if (column == TimeColumn)
        return clockText(record->time());
    if (column == ValueColumn)
        return record->valueText();
    // The driver always sets the item; an empty cell is the safe answer if it ever did not.
    const RangeItem* item = record->item();
    if (!item)
        return QVariant();
    if (column == FunctionColumn)
        return item->function;
    if (column == RangeColumn)
        return int(item->range);
    return item->unit;
}

QVariant DMMModel::rowNumber(int row) const
{
    // Wide arithmetic: a large page index times the page size must not overflow an int.
    const qint64 number = qint64(pageIndex) * pageSize + row + 1;
    // For example, page 2 of size 100 at row 0 gives 201 as an int; a number outside int range
    // stays a 64-bit value.
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return int(number);
    return number;
}

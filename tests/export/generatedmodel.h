// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QString>

// A light table of `rows` generated readings in six columns, shaped like the reading table:
// number (int), time, function, range (int), value text (with the meter's blanks), unit.
// `first` is the number of the first row, so that consecutive models continue the numbering.
class GeneratedModel : public QAbstractTableModel
{
public:
    GeneratedModel(int rows, int first = 1, int columns = 6)
        : rows(rows), first(first), columns(columns)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : columns;
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return cell(first + index.row(), index.column());
    }

    // As the window's Clear empties a page: the removal announced, then the rows gone.
    void clear()
    {
        if (rows == 0)
            return;
        beginRemoveRows(QModelIndex(), 0, rows - 1);
        rows = 0;
        endRemoveRows();
    }
    // A reading recorded after the others.
    void append()
    {
        beginInsertRows(QModelIndex(), rows, rows);
        ++rows;
        endInsertRows();
    }

    // The display value of reading `number` in `column`.
    static QVariant cell(int number, int column)
    {
        switch (column) {
        case 0:
            return number;
        case 1:
            return QStringLiteral("%1:%2:%3")
                .arg(number / 3600 % 24, 2, 10, QLatin1Char('0'))
                .arg(number / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(number % 60, 2, 10, QLatin1Char('0'));
        case 2:
            return number % 2 ? QStringLiteral("DC") : QStringLiteral("AC");
        case 3:
            return 600;
        case 4:
            return number % 97 == 0
                       ? QStringLiteral(" OL ")
                       : QString::number(number % 6000 / 10.0, 'f', 1).rightJustified(6);
        case 5:
            return QStringLiteral("mV");
        default:
            return QStringLiteral("c%1").arg(column);
        }
    }

private:
    int rows;
    int first;
    int columns;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "limitcheck.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

class DmmData;

// The recorded readings of one numbered page, oldest first, as six read-only columns.
// Owns every record appended to it: they are deleted on clearRecords() and with the model.
// With limits set, the text of a row whose reading lies outside them is drawn in
// outOfLimitsColor(); the displayed data stay the same.
class DMMModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    DMMModel(int pageIndex, int pageSize, QObject* parent = nullptr);
    ~DMMModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Takes ownership and adds the record as the last row. A null record is refused.
    void appendRecord(DmmData* record);
    // Removes and deletes every record; an empty model emits nothing.
    void clearRecords();

    // Re-marks every row at once (one dataChanged of the foreground role) when they change.
    void setLimits(const LimitCheck& limits);
    const LimitCheck& limits() const { return limits_; }
    static QColor outOfLimitsColor();

    // The record of a row, or null outside the rows. Still owned by the model.
    const DmmData* record(int row) const;

private:
    QVariant displayData(int row, int column) const;
    QVariant rowNumber(int row) const;

    QList<DmmData*> records;
    int pageIndex;
    int pageSize;
    LimitCheck limits_;
};

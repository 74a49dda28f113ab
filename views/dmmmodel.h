#pragma once

#include <QAbstractTableModel>
#include <QList>

class DmmData;

// The recorded readings of one numbered page, oldest first, as six read-only columns.
// Owns every record appended to it: they are deleted on clearRecords() and with the model.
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

private:
    QVariant displayData(int row, int column) const;
    QVariant rowNumber(int row) const;

    QList<DmmData*> records;
    int pageIndex;
    int pageSize;
};

// SPDX-License-Identifier: MIT
#include "rowcopier.h"

#include <QAbstractItemModel>

RowCopier::RowCopier(const QList<QAbstractItemModel*>& models, QObject* parent) : QObject(parent)
{
    for (QAbstractItemModel* model : models) {
        // A null model is noted with 0 rows, so copy() steps over it. The QPointer in Source turns
        // null if the model is deleted later.
        const int rows = model ? model->rowCount() : 0;
        sources.append({model, rows});
        totalRows += rows;
        if (model)
            watch(model, rows);
    }
    // The estimate is six cells and 32 bytes per row; RowSnapshot::reserve clamps it.
    snapshot.reserve(totalRows, totalRows * 6, totalRows * 32);
}

RowCopier::RowCopier(RowSnapshot rows, QObject* parent)
    : QObject(parent), snapshot(std::move(rows)), copiedRows(snapshot.rowCount()),
      totalRows(snapshot.rowCount())
{
}

// Direct connections: the copy is made inside the announcement, before the change.
void RowCopier::watch(QAbstractItemModel* model, int rows)
{
    // With nothing left, copyAll calls copy(0), which returns at once.
    const auto copyRest = [this] { copyAll(); };
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, copyRest, Qt::DirectConnection);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, copyRest, Qt::DirectConnection);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, copyRest, Qt::DirectConnection);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, copyRest,
            Qt::DirectConnection);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, copyRest,
            Qt::DirectConnection);
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, copyRest,
            Qt::DirectConnection);
    // Rows appended after the last one noted change nothing that is copied.
    connect(
        model, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this, rows](const QModelIndex& parent, int first) {
            // rows is the count noted at construction. Only a top-level insertion before that row
            // would shift rows not yet copied.
            if (!parent.isValid() && first < rows)
                copyAll();
        },
        Qt::DirectConnection);
}

void RowCopier::copy(qint64 count)
{
    QStringList texts;
    while (count > 0 && whole && source < sources.size()) {
        const Source& from = sources.at(source);
        // This moves on to the next model, starting at its first row.
        if (row >= from.rows) {
            ++source;
            row = 0;
            continue;
        }
        const QAbstractItemModel* model = from.model.data();
        // A null QPointer means the model was destroyed; whole turns false and ends this and every
        // later copy.
        if (!model) {
            whole = false;
            break;
        }
        const int columns = model->columnCount();
        // The list keeps its size from row to row: only its texts are replaced.
        while (texts.size() > columns)
            texts.removeLast();
        while (texts.size() < columns)
            texts.append(QString());
        for (; row < from.rows && count > 0; ++row, --count) {
            for (int c = 0; c < columns; ++c)
                texts[c] = model->data(model->index(row, c), Qt::DisplayRole).toString();
            // The snapshot is full: copying stops for good and copiedRows stays below totalRows.
            if (!snapshot.appendRow(texts)) {
                whole = false;
                return;
            }
            ++copiedRows;
        }
    }
}

void RowCopier::copyAll()
{
    copy(totalRows - copiedRows);
}

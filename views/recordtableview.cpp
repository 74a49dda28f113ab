// SPDX-License-Identifier: MIT
#include "recordtableview.h"

RecordTableView::RecordTableView(QWidget* parent) : QTableView(parent) {}

void RecordTableView::setModel(QAbstractItemModel* newModel)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    layOutInFull();
    QTableView::setModel(newModel);
    if (!newModel)
        return;
    connect(newModel, &QAbstractItemModel::rowsInserted, this, &RecordTableView::rowsAppended);
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::rowsMoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::columnsInserted, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::columnsRemoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::columnsMoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::modelReset, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &RecordTableView::layOutInFull);
}

void RecordTableView::reset()
{
    layOutInFull();
    QTableView::reset();
}

void RecordTableView::setRootIndex(const QModelIndex& index)
{
    layOutInFull();
    QTableView::setRootIndex(index);
}

void RecordTableView::rowsAppended(const QModelIndex& parent, int first, int last)
{
    const bool atTheEnd = !parent.isValid() && last == model()->rowCount() - 1;
    if (!atTheEnd) {
        layOutInFull();
        return;
    }
    firstAppended = firstAppended < 0 ? first : qMin(firstAppended, first);
    lastAppended = qMax(lastAppended, last);
}

void RecordTableView::doItemsLayout()
{
    const int first = firstAppended;
    firstAppended = lastAppended = -1;
    if (fullLayoutDue || first < 0) {
        fullLayoutDue = false;
        QTableView::doItemsLayout();
        return;
    }
    updateGeometries(); // the scroll range
    viewport()->update();
}

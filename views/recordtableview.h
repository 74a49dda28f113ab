// SPDX-License-Identifier: MIT
#pragma once

#include <QTableView>

// The table of recorded readings. Rows are appended at the bottom while the meter is read, up
// to dozens a second, and QTableView answers each one with a full item layout. Here an append
// that leaves the rows above as they were only updates the scroll range and repaints the rows'
// viewport (repainting the new rows alone left the rows above blank on X11, where the scroll
// did not carry the old picture along). Any other change to the rows lays the view out in
// full, as QTableView does.
//
//   auto* view = new RecordTableView;
//   view->setModel(model);
//   model->appendRecord(record);
//   view->scrollToBottom();          // draws the one new row
class RecordTableView : public QTableView
{
    Q_OBJECT
public:
    explicit RecordTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex& index) override;

private:
    void rowsAppended(const QModelIndex& parent, int first, int last);
    void layOutInFull() { fullLayoutDue = true; }

    bool fullLayoutDue = true;
    int firstAppended = -1; // rows appended since the last layout, when nothing else changed
    int lastAppended = -1;
};

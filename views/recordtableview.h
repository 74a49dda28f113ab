// SPDX-License-Identifier: MIT
#pragma once

#include "cellpixelcache.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QTableView>

// The table of recorded readings. Rows are appended at the bottom while the meter is read, up
// to dozens a second, and a plain QTableView answers each one with a full item layout and a
// repaint of every visible cell.
//
// Here an append that leaves the rows above as they were only updates the scroll range. The
// rows' viewport is still repainted whole on every scroll (on X11 a scroll that moved the old
// picture left the rows above blank when only the new row was asked for), but from a copy of
// what it showed last: only the rows that came into view are painted by the table, and the
// copy takes them from the painted window. Anything else that can change how the rows look
// (data, selection, focus, hover, palette, columns, size) drops the copy, and the next paint
// draws every cell again.
//
// A new row's cells whose texts and colours an earlier row had are copied from that row's
// pixels (CellPixelCache) instead of being laid out and drawn again, unless the row is
// selected, current or under the mouse.
//
// With very many rows the row header's bookkeeping costs O(rows) for every row announced to
// it, so past 2,500 rows the appended rows reach the view in groups, at most one group per
// rows/2,500 ms (400 ms at a million rows); a view at the bottom follows them down. A window
// that repaints at a pace of its own sets it with setShortestGroup(): a row after a quiet
// spell is shown at once, the rows within that pace after it together.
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
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex& index) override;

    // Rows the model holds that the view does not show yet (they follow within 400 ms).
    int pendingRows() const;
    void setShortestGroup(int ms) { shortestGroup = ms; }
    // Rows held back only for the window's pace are shown now; a long table's groups keep
    // their own interval.
    void showPendingRows();
    // The longest wait, in ms, before appended rows are shown, with rows already shown.
    static int groupInterval(int rows);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void rowsAppended(const QModelIndex& parent, int first, int last);
    void otherRowChange();
    void announceRows();
    void layOutInFull();
    void dropPicture() { shown = QRegion(); }
    void scrollPicture(int dy);
    bool paintFromPicture(QPaintEvent* event);
    // origin: the viewport's offset in the window's image; scale: device pixels per pixel.
    void paintFresh(const QRegion& fresh, QImage& window, const QPoint& origin, int scale);
    struct Cell
    {
        QModelIndex index;
        QRect rect;  // in the viewport, grid lines included
        QRect shown; // the part of it inside the viewport
    };
    QVector<Cell> cellsIn(const QRegion& area) const;
    // False for a cell that may look different from another with the same key.
    bool cellKey(const Cell& cell, int scale, CellPixelCache::Key& key) const;
    bool cellsCacheable(int scale);

    bool fullLayoutDue = true;
    int firstAppended = -1; // rows appended since the last layout, when nothing else changed
    int lastAppended = -1;
    int firstUnpainted = -1; // appended rows not painted since
    int lastUnpainted = -1;

    // Appended rows the row header has not been told of yet.
    bool headerFed = false; // the header hears of appended rows from us, not from the model
    int announced = 0;      // rows the header holds
    QBasicTimer groupTimer;
    QElapsedTimer sinceAnnounced;
    int shortestGroup = 0;

    // What the viewport showed where it was last painted, in device pixels; shown is the part
    // of the viewport (in its own coordinates) that the copy still holds as the table would
    // paint it now.
    QImage picture;
    QRegion shown;
    QRegion requested;  // repaints asked for since the last paint, for the scroll and new rows
    int pictureTop = 0; // the headers' offsets when the copy was taken
    int pictureLeft = 0;

    CellPixelCache cells;      // new rows repeat most of their cells: copied, not laid out again
    CellPixelCache::Look look; // kept between paints, so that its vector is not allocated anew
};

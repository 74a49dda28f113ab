// SPDX-License-Identifier: MIT
#include "recordtableview.h"

#include "steadyscrollbar.h"

#include <QHeaderView>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The row header walks every row after each announcement (about 1 ms per million rows here):
// one per rows/2,500 ms keeps that under 0.4 ms per second of a core, whatever the length.
constexpr int RowsPerMs = 2500;
constexpr int LongestGroupMs = 400;
} // namespace

RecordTableView::RecordTableView(QWidget* parent) : QTableView(parent)
{
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    const auto drop = [this] { dropPicture(); };
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        connect(header, &QHeaderView::sectionResized, this, drop);
        connect(header, &QHeaderView::sectionMoved, this, drop);
    }
    connect(horizontalHeader(), &QHeaderView::sectionCountChanged, this, drop);
}

int RecordTableView::groupInterval(int rows)
{
    return std::min(rows / RowsPerMs, LongestGroupMs);
}

int RecordTableView::pendingRows() const
{
    if (!headerFed || !model())
        return 0;
    return std::max(model()->rowCount(rootIndex()) - verticalHeader()->count(), 0);
}

void RecordTableView::setModel(QAbstractItemModel* newModel)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    groupTimer.stop();
    headerFed = false;
    layOutInFull();
    // Before the view's and the header's own connections: appended rows not yet announced
    // reach the header before it hears of any other change.
    if (newModel) {
        connect(newModel, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first) {
                    if (parent.isValid() || first != model()->rowCount())
                        otherRowChange();
                });
        for (auto signal : {&QAbstractItemModel::rowsAboutToBeRemoved,
                            &QAbstractItemModel::columnsAboutToBeInserted,
                            &QAbstractItemModel::columnsAboutToBeRemoved})
            connect(newModel, signal, this, &RecordTableView::otherRowChange);
        connect(newModel, &QAbstractItemModel::rowsAboutToBeMoved, this,
                &RecordTableView::otherRowChange);
        connect(newModel, &QAbstractItemModel::columnsAboutToBeMoved, this,
                &RecordTableView::otherRowChange);
        connect(newModel, &QAbstractItemModel::modelAboutToBeReset, this,
                &RecordTableView::otherRowChange);
        connect(newModel, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &RecordTableView::otherRowChange);
    }
    QTableView::setModel(newModel);
    if (!newModel)
        return;
    // The header is told of appended rows by rowsAppended(), in groups once there are many.
    headerFed = disconnect(newModel, SIGNAL(rowsInserted(QModelIndex, int, int)), verticalHeader(),
                           SLOT(sectionsInserted(QModelIndex, int, int)));
    connect(newModel, &QAbstractItemModel::rowsInserted, this, &RecordTableView::rowsAppended);
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::rowsMoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::columnsInserted, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::columnsRemoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::columnsMoved, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::modelReset, this, &RecordTableView::layOutInFull);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &RecordTableView::layOutInFull);
}

void RecordTableView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    dropPicture();
    QTableView::setSelectionModel(selectionModel);
}

void RecordTableView::reset()
{
    layOutInFull();
    QTableView::reset();
}

void RecordTableView::setRootIndex(const QModelIndex& index)
{
    announceRows();
    layOutInFull();
    QTableView::setRootIndex(index);
}

void RecordTableView::layOutInFull()
{
    fullLayoutDue = true;
    dropPicture();
}

// Any change but an append: the header first learns of the rows appended before it.
void RecordTableView::otherRowChange()
{
    announceRows();
    layOutInFull();
}

void RecordTableView::rowsAppended(const QModelIndex& parent, int first, int last)
{
    const int rows = model()->rowCount(rootIndex());
    const bool atTheEnd = parent == rootIndex() && last == rows - 1;
    if (!atTheEnd) {
        if (headerFed)
            QMetaObject::invokeMethod(verticalHeader(), "sectionsInserted", Qt::DirectConnection,
                                      Q_ARG(QModelIndex, parent), Q_ARG(int, first),
                                      Q_ARG(int, last));
        layOutInFull();
        return;
    }
    if (!headerFed) {
        firstAppended = firstAppended < 0 ? first : std::min(firstAppended, first);
        lastAppended = std::max(lastAppended, last);
        return;
    }
    if (groupTimer.isActive())
        return;
    const int interval = groupInterval(verticalHeader()->count());
    if (interval > 0) {
        groupTimer.start(interval, this);
        return;
    }
    const qint64 since = sinceAnnounced.isValid() ? sinceAnnounced.elapsed() : shortestGroup;
    if (since >= shortestGroup)
        announceRows();
    else
        groupTimer.start(int(shortestGroup - since), this);
}

void RecordTableView::showPendingRows()
{
    if (groupTimer.isActive() && groupInterval(verticalHeader()->count()) == 0)
        announceRows();
}

// Tells the header of every row it does not hold yet, and lays the view out for them.
void RecordTableView::announceRows()
{
    const bool grouped = groupTimer.isActive();
    groupTimer.stop();
    if (!headerFed || !model())
        return;
    const int rows = model()->rowCount(rootIndex());
    const int first = verticalHeader()->count();
    if (first >= rows)
        return;
    const bool atBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    firstAppended = firstAppended < 0 ? first : std::min(firstAppended, first);
    lastAppended = std::max(lastAppended, rows - 1);
    QMetaObject::invokeMethod(verticalHeader(), "sectionsInserted", Qt::DirectConnection,
                              Q_ARG(QModelIndex, rootIndex()), Q_ARG(int, first),
                              Q_ARG(int, rows - 1));
    sinceAnnounced.start();
    if (!grouped)
        return; // the caller scrolls, as it did for each row
    executeDelayedItemsLayout();
    if (atBottom)
        scrollToBottom();
}

void RecordTableView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == groupTimer.timerId()) {
        announceRows();
        return;
    }
    // The view's own timers (fetching more rows, delayed layouts, scrolling while dragging)
    // change what it shows through the hooks below, or repaint what nobody asked for.
    QTableView::timerEvent(event);
}

void RecordTableView::doItemsLayout()
{
    const int first = firstAppended;
    const int last = lastAppended;
    firstAppended = lastAppended = -1;
    if (fullLayoutDue || first < 0) {
        fullLayoutDue = false;
        dropPicture();
        QTableView::doItemsLayout();
        return;
    }
    const int offset = verticalHeader()->offset();
    updateGeometries(); // the scroll range; at the bottom it moves the rows up
    if (verticalHeader()->offset() != offset) {
        requested += viewport()->rect();
        viewport()->update();
    }
    firstUnpainted = firstUnpainted < 0 ? first : std::min(firstUnpainted, first);
    lastUnpainted = std::max(lastUnpainted, last);
    const int top = rowViewportPosition(first);
    const QRect rows(0, top, viewport()->width(),
                     rowViewportPosition(last) + rowHeight(last) - top);
    requested += rows;
    viewport()->update(rows);
}

void RecordTableView::scrollContentsBy(int dx, int dy)
{
    // The whole viewport is repainted below, the copy following the rows at the next paint:
    // the window's pixels are not moved first, as QTableView would (a viewport without
    // children does not scroll while its updates are off).
    const bool alone = viewport()->children().isEmpty() && viewport()->updatesEnabled();
    if (alone)
        viewport()->setUpdatesEnabled(false);
    QTableView::scrollContentsBy(dx, dy);
    if (alone)
        viewport()->setUpdatesEnabled(true);
    requested += viewport()->rect();
    viewport()->update();
}

void RecordTableView::scrollPicture(int dy)
{
    const QRect area = viewport()->rect();
    if (picture.isNull() || std::abs(dy) >= area.height()) {
        dropPicture();
        return;
    }
    const int scale = picture.height() / std::max(area.height(), 1);
    const int shift = std::abs(dy) * scale;
    const qsizetype line = picture.bytesPerLine();
    const qsizetype kept = line * (picture.height() - shift);
    uchar* bits = picture.bits();
    if (dy < 0)
        std::memmove(bits, bits + line * shift, size_t(kept));
    else
        std::memmove(bits + line * shift, bits, size_t(kept));
    shown = shown.translated(0, dy) & area;
}

bool RecordTableView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:         // the frame around the rows
    case QEvent::Timer:         // sorted out in timerEvent()
    case QEvent::MetaCall:      // queued calls act through the hooks below
    case QEvent::LayoutRequest: // the scroll bars; a new viewport size comes as its Resize
    case QEvent::UpdateRequest: // a window of its own, repainting what was asked
    case QEvent::UpdateLater:
        break;
    case QEvent::StyleChange: // a new style may take an old one's address
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::LocaleChange:
    case QEvent::LayoutDirectionChange:
        cells.clear();
        dropPicture();
        break;
    default:
        dropPicture();
    }
    return QTableView::event(event);
}

bool RecordTableView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::Paint)
        dropPicture();
    return QTableView::viewportEvent(event);
}

void RecordTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QVector<int>& roles)
{
    dropPicture();
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

void RecordTableView::selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected)
{
    dropPicture();
    QTableView::selectionChanged(selected, deselected);
}

void RecordTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    dropPicture();
    QTableView::currentChanged(current, previous);
}

void RecordTableView::paintEvent(QPaintEvent* event)
{
    if (!paintFromPicture(event)) {
        dropPicture();
        QTableView::paintEvent(event);
    }
}

// Paints what the copy does not hold with the table and the rest from the copy, then keeps
// what the table painted. False when the painter does not paint into an image we can read.
bool RecordTableView::paintFromPicture(QPaintEvent* event)
{
    const QRegion& asked = event->region();
    // A repaint we did not ask for: something changed that no hook saw.
    if (!(asked - requested).isEmpty())
        dropPicture();
    requested = QRegion();
    // The rows moved since the copy was taken: it moves with them.
    const int top = verticalHeader()->offset();
    const int left = horizontalHeader()->offset();
    if (left != pictureLeft || horizontalHeader()->isHidden())
        dropPicture(); // a hidden header leaves a grid line to the top row alone
    else if (top != pictureTop)
        scrollPicture(pictureTop - top);
    pictureTop = top;
    pictureLeft = left;
    if (firstUnpainted >= 0) {
        const int y = rowViewportPosition(firstUnpainted);
        const int bottom = rowViewportPosition(lastUnpainted) + rowHeight(lastUnpainted);
        shown -= QRect(0, y, viewport()->width(), bottom - y);
        firstUnpainted = lastUnpainted = -1;
    }

    QPainter probe(viewport());
    const QPaintEngine* engine = probe.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const QTransform toDevice = probe.deviceTransform();
    probe.end();
    const qreal scale = toDevice.m11();
    const bool readable =
        device && device->devType() == QInternal::Image && toDevice.type() <= QTransform::TxScale &&
        scale >= 1 && scale == toDevice.m22() && scale == std::round(scale) &&
        toDevice.dx() == std::round(toDevice.dx()) && toDevice.dy() == std::round(toDevice.dy()) &&
        static_cast<QImage*>(device)->depth() == 32;
    if (!readable)
        return false;
    const QImage& target = *static_cast<QImage*>(device);
    const int s = int(scale);
    const QSize size = viewport()->size() * s;
    if (picture.size() != size || picture.format() != target.format()) {
        picture = QImage(size, target.format());
        dropPicture();
    }

    const QRegion fresh = asked - shown;
    const QRegion kept = asked & shown;
    const QPoint origin(int(toDevice.dx()), int(toDevice.dy()));
    paintFresh(fresh, *static_cast<QImage*>(device), origin, s);
    if (!kept.isEmpty()) {
        QPainter painter(viewport());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : kept)
            painter.drawImage(QRectF(r), picture,
                              QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
    }
    // What the table painted, read back from the window's image.
    for (const QRect& r : fresh) {
        const QRect from = QRect(r.topLeft() * s + origin, r.size() * s) & target.rect();
        const QRect to = from.translated(-origin);
        if (from.isEmpty() || !picture.rect().contains(to))
            continue;
        for (int y = 0; y < from.height(); ++y)
            std::memcpy(picture.scanLine(to.y() + y) + qsizetype(to.x()) * 4,
                        target.constScanLine(from.y() + y) + qsizetype(from.x()) * 4,
                        size_t(from.width()) * 4);
        if (from.size() == r.size() * s)
            shown += r;
    }
    return true;
}

// The table paints what the cell cache cannot copy, and the cache keeps what it painted. Each
// cell's key is worked out once, before the paint.
void RecordTableView::paintFresh(const QRegion& fresh, QImage& window, const QPoint& origin,
                                 int scale)
{
    if (fresh.isEmpty())
        return;
    QRegion painted = fresh;
    QVector<QPair<QRect, CellPixelCache::Key>> toKeep; // in the window's image
    // Written to in place: only while no copy of the window's image shares its pixels.
    if (window.isDetached() && cellsCacheable(scale)) {
        CellPixelCache::Key key;
        for (const Cell& cell : cellsIn(fresh)) {
            if (!cellKey(cell, scale, key))
                continue;
            const QRect device(cell.shown.topLeft() * scale + origin, cell.shown.size() * scale);
            if (cells.copyTo(window, device, key))
                painted -= cell.shown;
            else
                toKeep.append({device, key});
        }
    }
    if (painted.isEmpty())
        return;
    QPaintEvent part(painted);
    QTableView::paintEvent(&part);
    for (const auto& [device, key] : qAsConst(toKeep))
        cells.store(window, device, key);
}

// Whatever else decides how a cell looks; cells are copied only while it stays the same, and
// never while the mouse is over the rows (a hovered cell may look different).
bool RecordTableView::cellsCacheable(int scale)
{
    if (alternatingRowColors() || viewport()->underMouse() || horizontalHeader()->isHidden() ||
        !model())
        return false;
    const QWidget* port = viewport();
    look.numbers = {quint64(palette().cacheKey()),
                    quint64(port->palette().cacheKey()),
                    quint64(quintptr(style())),
                    quint64(quintptr(itemDelegate())),
                    quint64(quintptr(model())),
                    quint64(int(isEnabled()) | int(isActiveWindow()) << 1 | int(showGrid()) << 2 |
                            int(wordWrap()) << 3 | int(hasFocus()) << 4 |
                            int(isRightToLeft()) << 5),
                    quint64(int(gridStyle()) << 8 | int(textElideMode())),
                    quint64(scale)};
    look.font = font();
    look.locale = locale();
    cells.setLook(look);
    return true;
}

// The cells whose shown part lies wholly inside area, with their rectangles.
QVector<RecordTableView::Cell> RecordTableView::cellsIn(const QRegion& area) const
{
    QVector<Cell> found;
    const QRect port = viewport()->rect();
    const QRect bounds = area.boundingRect() & port;
    if (bounds.isEmpty())
        return found;
    const int firstRow = rowAt(bounds.top());
    const int lastRow = rowAt(bounds.bottom());
    const int columns = model()->columnCount(rootIndex());
    for (int row = std::max(firstRow, 0); firstRow >= 0 && row <= lastRow; ++row) {
        const int y = rowViewportPosition(row);
        for (int column = 0; column < columns; ++column) {
            const QRect cell(columnViewportPosition(column), y, columnWidth(column),
                             rowHeight(row));
            const QRect shown = cell & port;
            if (!shown.isEmpty() && (QRegion(shown) - area).isEmpty())
                found.append({model()->index(row, column, rootIndex()), cell, shown});
        }
    }
    return found;
}

bool RecordTableView::cellKey(const Cell& cell, int scale, CellPixelCache::Key& key) const
{
    const QModelIndex& index = cell.index;
    if (!index.isValid() || index == currentIndex() ||
        (selectionModel() && selectionModel()->isSelected(index)) ||
        itemDelegateForRow(index.row()) || itemDelegateForColumn(index.column()) ||
        rowSpan(index.row(), index.column()) != 1 || columnSpan(index.row(), index.column()) != 1)
        return false;
    for (int role : {Qt::DecorationRole, Qt::FontRole, Qt::BackgroundRole, Qt::CheckStateRole})
        if (index.data(role).isValid())
            return false;
    const QVariant text = index.data(Qt::DisplayRole);
    switch (text.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return false; // shown by rules of its own (dates, floating point, ...)
    }
    key.ownForeground = false;
    key.foreground = 0;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.isValid()) {
        if (!foreground.canConvert<QBrush>())
            return false;
        const QBrush brush = qvariant_cast<QBrush>(foreground);
        if (brush.style() != Qt::SolidPattern)
            return false;
        key.ownForeground = true;
        key.foreground = brush.color().rgba();
    }
    key.column = index.column();
    key.size = cell.rect.size() * scale;
    key.part =
        QRect((cell.shown.topLeft() - cell.rect.topLeft()) * scale, cell.shown.size() * scale);
    key.text = text.toString();
    key.textType = text.userType();
    key.alignment = index.data(Qt::TextAlignmentRole).toInt();
    key.flags = int(index.flags());
    return true;
}

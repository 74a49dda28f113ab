// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "dmmmodel.h"
#include "rangeitem.h"
#include "recordtableview.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWindow>

namespace {

const RangeItem volts{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};

DmmData* makeReading(int n)
{
    auto* data = new DmmData(QByteArray{});
    data->setStatus(0);
    data->setItem(&volts);
    data->setValueText(QString::number(n / 1000.0, 'f', 3));
    data->setTime(QDateTime(QDate(2026, 5, 6), QTime(10, 0).addSecs(n)));
    return data;
}

// The area of the viewport that paint events covered.
class PaintedArea : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        return false;
    }
    qint64 pixels = 0;
};

// Counts the cells the view has its delegate paint.
class CountingDelegate : public QStyledItemDelegate
{
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        ++cells;
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable int cells = 0;
};

QImage freshPicture(DMMModel& model, const QSize& size)
{
    QTableView fresh;
    fresh.setModel(&model);
    fresh.resize(size);
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh))
        return QImage();
    fresh.scrollToBottom();
    QCoreApplication::processEvents();
    return fresh.viewport()->grab().toImage();
}

struct ShownTable
{
    ShownTable()
    {
        view.setModel(&model);
        view.resize(420, 300);
        view.show();
    }
    void append(int n)
    {
        model.appendRecord(makeReading(n));
        view.scrollToBottom();
    }
    QImage picture() { return view.viewport()->grab().toImage(); }
    // What the screen holds now: the pixels earlier paints left, moved by scrolling, not a
    // fresh rendering (grab() would paint the whole viewport anew and hide stale rows).
    QImage onScreen()
    {
        const QPoint at = view.viewport()->mapTo(view.window(), QPoint(0, 0));
        return view.window()
            ->windowHandle()
            ->screen()
            ->grabWindow(view.window()->winId(), at.x(), at.y(), view.viewport()->width(),
                         view.viewport()->height())
            .toImage();
    }

    DMMModel model{0, 10000};
    RecordTableView view;
};

} // namespace

class TstRecordTableView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // A row appended at the bottom repaints the rows' viewport once, and nothing around it.
    // (The viewport as a whole: on X11 a scroll that moved the old picture left the rows above
    // blank when only the new row was asked for.)
    void anAppendedRowRepaintsTheRowsOnly()
    {
        ShownTable table;
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        for (int n = 0; n < 40; ++n)
            table.append(n);
        QCoreApplication::processEvents();
        QVERIFY(table.view.verticalScrollBar()->maximum() > 0); // the table scrolls

        PaintedArea painted;
        table.view.viewport()->installEventFilter(&painted);
        table.append(40);
        QTRY_VERIFY(painted.pixels > 0);
        QCoreApplication::processEvents();
        const QWidget* viewport = table.view.viewport();
        const qint64 viewportArea = qint64(viewport->width()) * viewport->height();
        QVERIFY2(painted.pixels <= viewportArea,
                 qPrintable(QStringLiteral("%1 pixels painted, the rows' viewport is %2")
                                .arg(painted.pixels)
                                .arg(viewportArea)));
    }

    // What the view shows after appends, a clear and a limit change is what a view opened on
    // the same rows shows.
    void picturesMatchAFreshView_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("clearFirst");
        QTest::newRow("a few rows") << 3 << false;
        QTest::newRow("scrolled") << 60 << false;
        QTest::newRow("after a clear") << 25 << true;
    }

    void picturesMatchAFreshView()
    {
        QFETCH(int, rows);
        QFETCH(bool, clearFirst);
        ShownTable table;
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        if (clearFirst) {
            for (int n = 0; n < 50; ++n)
                table.append(1000 + n);
            QCoreApplication::processEvents();
            table.model.clearRecords();
        }
        for (int n = 0; n < rows; ++n) {
            table.append(n);
            if (n % 7 == 0)
                QCoreApplication::processEvents(); // paints between some appends, as in use
        }
        table.model.setLimits(LimitCheck(std::nullopt, 0.010)); // recolours rows in place
        QCoreApplication::processEvents();
        const QImage shown = table.picture();
        const QImage screen = table.onScreen();

        QTableView fresh;
        fresh.setModel(&table.model);
        fresh.resize(table.view.size());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        fresh.scrollToBottom();
        QCoreApplication::processEvents();
        const QImage expected = fresh.viewport()->grab().toImage();
        QCOMPARE(shown, expected);
        QCOMPARE(screen.convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
    }

    // Rows appended one at a time, each painted before the next as in a recording: the table
    // paints the new rows' cells only, and the screen shows every row as a fresh view does.
    void appendedRowsKeepTheRowsAbove_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("filling the view") << 8;
        QTest::newRow("scrolling") << 45;
    }

    void appendedRowsKeepTheRowsAbove()
    {
        QFETCH(int, rows);
        ShownTable table;
        CountingDelegate delegate;
        table.view.setItemDelegate(&delegate);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        table.append(0);
        QCoreApplication::processEvents();
        table.append(1); // the first appends after showing may lay out and paint everything
        QCoreApplication::processEvents();
        int most = 0;
        for (int n = 2; n < rows; ++n) {
            delegate.cells = 0;
            table.append(n);
            QCoreApplication::processEvents();
            if (n > rows / 2) // past the scroll bar's coming, which narrows the rows
                most = std::max(most, delegate.cells);
        }
        const int columns = table.model.columnCount();
        QVERIFY2(
            most <= 2 * columns,
            qPrintable(QStringLiteral("%1 cells painted for a row of %2").arg(most).arg(columns)));
        const QImage screen = table.onScreen(); // before another window takes the focus
        const QImage shown = table.picture();
        const QImage expected = freshPicture(table.model, table.view.size());
        QCOMPARE(screen.convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(shown, expected);
    }

    // Readings that repeat their function, range, unit, time and value: a new row's cells that
    // an earlier row showed are copied from it, so the table paints only the new cells, and the
    // screen still shows what the table paints anew, out-of-limits colour included.
    void repeatedCellsAreCopied_data()
    {
        QTest::addColumn<bool>("limits");
        QTest::newRow("plain") << false;
        QTest::newRow("out of limits") << true;
    }

    void repeatedCellsAreCopied()
    {
        QFETCH(bool, limits);
        ShownTable table;
        CountingDelegate delegate;
        table.view.setItemDelegate(&delegate);
        if (limits)
            table.model.setLimits(LimitCheck(std::nullopt, 0.0015)); // every other value
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        const auto repeating = [](int n) {
            DmmData* data = makeReading(n % 3);
            data->setTime(QDateTime(QDate(2026, 5, 6), QTime(10, 0)));
            return data;
        };
        int most = 0;
        for (int n = 0; n < 45; ++n) {
            if (n == 40)
                table.view.viewport()->update(); // every row painted again, mostly copied
            delegate.cells = 0;
            table.model.appendRecord(repeating(n));
            table.view.scrollToBottom();
            QCoreApplication::processEvents();
            if (n > 41)
                most = std::max(most, delegate.cells);
        }
        const QImage screen = table.onScreen();
        const QImage expected = table.picture(); // every cell painted anew by the table
        QCOMPARE(screen.convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 cells painted for a row").arg(most)));
    }

    // Cells copied after the view's look changed come in the new look, never the old one.
    void aNewLookIsNotCopiedFromTheOld_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("palette") << "palette";
        QTest::newRow("font") << "font";
        QTest::newRow("disabled") << "disabled";
    }

    void aNewLookIsNotCopiedFromTheOld()
    {
        QFETCH(QString, change);
        ShownTable table;
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        for (int n = 0; n < 30; ++n) {
            table.append(n % 2);
            QCoreApplication::processEvents();
        }
        if (change == "palette") {
            QPalette palette = table.view.palette();
            palette.setColor(QPalette::Text, Qt::blue);
            table.view.setPalette(palette);
        } else if (change == "font") {
            QFont font = table.view.font();
            font.setBold(true);
            table.view.setFont(font);
        } else {
            table.view.setEnabled(false);
        }
        QCoreApplication::processEvents();
        for (int n = 30; n < 40; ++n) {
            table.append(n % 2);
            QCoreApplication::processEvents();
        }
        const QImage screen = table.onScreen();
        QCOMPARE(screen.convertToFormat(QImage::Format_RGB32),
                 table.picture().convertToFormat(QImage::Format_RGB32));
    }

    // Past a few thousand rows an appended row reaches the view a few ms later, with those
    // appended meanwhile; the model has it at once, and the view at the bottom follows.
    void manyRowsReachTheViewInGroups()
    {
        ShownTable table;
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        QVERIFY(RecordTableView::groupInterval(100) == 0);
        QVERIFY(RecordTableView::groupInterval(1000000) <= 400);
        const int before = 20000;
        for (int n = 0; n < before; ++n)
            table.model.appendRecord(makeReading(n));
        table.view.scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(table.view.verticalHeader()->count(), before);

        for (int n = before; n < before + 3; ++n)
            table.append(n);
        QCOMPARE(table.model.rowCount(), before + 3);
        QCOMPARE(table.view.pendingRows(), 3);
        QTRY_COMPARE(table.view.pendingRows(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(table.view.verticalHeader()->count(), before + 3);
        const QScrollBar* bar = table.view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(table.picture(), freshPicture(table.model, table.view.size()));

        table.append(before + 3);
        QCOMPARE(table.view.pendingRows(), 1);
        table.model.clearRecords(); // with a row pending: the header drops them all
        table.append(0);
        QCoreApplication::processEvents();
        QCOMPARE(table.view.verticalHeader()->count(), 1);
        QCOMPARE(table.view.pendingRows(), 0);
    }

    // At a window's repaint pace: a row after a quiet spell reaches the view at once; rows
    // that follow within the pace wait and reach it together, the view following them down.
    void rowsWithinThePaceReachTheViewTogether()
    {
        constexpr int PaceMs = 300;
        ShownTable table;
        table.view.setShortestGroup(PaceMs);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        for (int n = 0; n < 30; ++n)
            table.model.appendRecord(makeReading(n));
        QTRY_COMPARE(table.view.pendingRows(), 0);
        QTest::qWait(PaceMs); // a quiet spell
        QElapsedTimer clock;
        clock.start();
        table.append(30);
        QCOMPARE(table.view.pendingRows(), 0);
        table.append(31);
        table.append(32);
        if (clock.elapsed() < PaceMs)
            QCOMPARE(table.view.pendingRows(), 2);
        QTRY_COMPARE(table.view.pendingRows(), 0);
        QVERIFY(clock.elapsed() >= PaceMs);
        QCoreApplication::processEvents();
        const QScrollBar* bar = table.view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        QCoreApplication::processEvents();
        const QImage screen = table.onScreen(); // before another window takes the focus
        QCOMPARE(
            screen.convertToFormat(QImage::Format_RGB32),
            freshPicture(table.model, table.view.size()).convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TstRecordTableView)
#include "tst_recordtableview.moc"

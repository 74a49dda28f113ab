// SPDX-License-Identifier: MIT
#include "generatedmodel.h"
#include "tableprinter.h"
#include "testsupport.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// The six columns the main window prints, with their weights.
struct Columns
{
    PrintColumn items[6] = {{"No.", QRect(), 1},   {"Time", QRect(), 2},  {"Function", QRect(), 3},
                            {"Range", QRect(), 2}, {"Value", QRect(), 2}, {"Unit", QRect(), 2}};
    QList<PrintColumn*> list()
    {
        QList<PrintColumn*> result;
        for (PrintColumn& column : items)
            result.append(&column);
        return result;
    }
};

// An A4 PDF printer in screen resolution, as the preview uses.
std::unique_ptr<QPrinter> pdfPrinter(const QString& file)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

// Row pitch and rows per page from the body font (the default font at 12 points) on `printer`.
void pageMetrics(QPrinter& printer, int* pitch, int* rowsPerPage)
{
    QFont body = QApplication::font();
    body.setPointSize(12);
    const int h = QFontMetrics(body, &printer).height();
    *pitch = h + h / 2;
    const int height = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    *rowsPerPage = (height - 5 * *pitch) / *pitch;
}

void print(const QList<QAbstractItemModel*>& models, QPrinter& printer)
{
    Columns columns;
    TablePrinter table(models);
    table.setTitle(QStringLiteral("Test Data"));
    table.setColumns(columns.list());
    table.slotPaintRequested(&printer);
}

// The text of each page, laid out as on paper.
QStringList pdfPages(const QString& file)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
    pages.removeLast(); // pdftotext ends every page with a form feed
    return pages;
}

// Reading numbers of the table rows on a page, checking each row's cells on its one line.
QList<int> rowsOnPage(const QString& page)
{
    static const QRegularExpression row(
        QStringLiteral(R"(^\s*(\d+)\s+(\d\d:\d\d:\d\d)\s+(DC|AC)\s+600\s+(\S+)\s+mV\s*$)"));
    QList<int> numbers;
    for (const QString& line : page.split('\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        if (m.captured(2) != GeneratedModel::cell(n, 1).toString() ||
            m.captured(3) != GeneratedModel::cell(n, 2).toString() ||
            m.captured(4) != GeneratedModel::cell(n, 4).toString().trimmed())
            return {-n}; // a row with a wrong cell
        numbers.append(n);
    }
    return numbers;
}

QList<int> range(int first, int last)
{
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.append(n);
    return numbers;
}
} // namespace

class TstTablePrinter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // T = R fills one page; T = R + 1 adds a second page with one row. Rows continue across
    // models, and each page has its title, printing date, headers and number.
    void pagesOfAPrint_data()
    {
        QTest::addColumn<int>("extra"); // rows beyond one full page
        QTest::addColumn<int>("pages");
        QTest::newRow("T = R") << 0 << 1;
        QTest::newRow("T = R + 1") << 1 << 2;
    }
    void pagesOfAPrint()
    {
        QFETCH(int, extra);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("table.pdf"));
        auto printer = pdfPrinter(file);
        int pitch = 0;
        int perPage = 0;
        pageMetrics(*printer, &pitch, &perPage);
        QVERIFY(perPage > 10);
        const int total = perPage + extra;
        GeneratedModel first(10, 1);
        QStandardItemModel empty(0, 6);
        GeneratedModel second(total - 10, 11);
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        print({&first, &empty, &second}, *printer);
        const QDateTime after = QDateTime::currentDateTime();

        const QStringList text = pdfPages(file);
        QCOMPARE(text.size(), pages);
        static const QRegularExpression date(QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
        for (int p = 0; p < pages; ++p) {
            const QString& page = text.at(p);
            QVERIFY(page.contains(QStringLiteral("Test Data")));
            const QString pageNumber = QStringLiteral("%1/%2").arg(p + 1).arg(pages);
            QVERIFY2(page.contains(QRegularExpression("(^|\\s)" + pageNumber + "(\\s|$)")),
                     qPrintable(pageNumber));
            QVERIFY(page.contains(
                QRegularExpression(R"(No\.\s+Time\s+Function\s+Range\s+Value\s+Unit)")));
            const QDateTime printed = QDateTime::fromString(date.match(page).captured(),
                                                            QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            QVERIFY(printed.isValid());
            QVERIFY(printed >= before && printed <= after);
            QCOMPARE(rowsOnPage(page), range(p * perPage + 1, qMin(total, (p + 1) * perPage)));
        }
    }

    // On a last page with one row, the rules end one pitch below the header's bottom rule while
    // the page number stays where a full page puts it.
    void lastPageRulesEndAtItsLastRow()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("table.pdf"));
        auto printer = pdfPrinter(file);
        int L = 0;
        int R = 0;
        pageMetrics(*printer, &L, &R);
        const QRect paint = printer->pageLayout().paintRectPixels(printer->resolution());
        GeneratedModel model(R + 1);
        print({&model}, *printer);

        QProcess render;
        const QString png = dir.filePath(QStringLiteral("page2"));
        render.start(QStringLiteral("pdftoppm"),
                     {"-r", QString::number(printer->resolution()), "-f", "2", "-l", "2",
                      "-singlefile", "-png", "-aa", "no", "-aaVector", "no", file, png});
        QVERIFY(render.waitForFinished(60000));
        const QImage image(png + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        // Darkest pixel within one pixel of (x, y) on the page rectangle.
        auto ink = [&](int x, int y) {
            int darkest = 255;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    darkest =
                        qMin(darkest, qGray(image.pixel(paint.x() + x + dx, paint.y() + y + dy)));
            return darkest < 128;
        };
        const int m = paint.width() / 20;
        const int right = paint.width() - m;
        QVERIFY(ink(m, 3 * L + L / 2));         // left rule beside the headers
        QVERIFY(ink(m, 4 * L + L / 2));         // and beside the one row
        QVERIFY(!ink(m, 5 * L + L / 2));        // but not below it
        QVERIFY(ink(right, 4 * L + L / 2));     // right border beside the row
        QVERIFY(!ink(right, 5 * L + L / 2));    // and no further
        QVERIFY(ink(paint.width() / 2, 5 * L)); // rule under the row
        QVERIFY(!ink(paint.width() / 2, 6 * L));
        bool numberInk = false; // the page number's band, right-aligned at the margin
        for (int x = right - 3 * L; x < right && !numberInk; ++x)
            for (int y = L * (R + 4); y < L * (R + 5) && !numberInk; ++y)
                numberInk = qGray(image.pixel(paint.x() + x, paint.y() + y)) < 128;
        QVERIFY(numberInk);
    }

    void cellTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << QVariant(42) << "42";
        QTest::newRow("negative int") << QVariant(-7) << "-7";
        QTest::newRow("uint") << QVariant(4000000000u) << "4000000000";
        QTest::newRow("long long") << QVariant(qlonglong(1) << 40) << "1099511627776";
        QTest::newRow("double keeps its fraction") << QVariant(2.5) << "2.5";
        QTest::newRow("char as its code") << QVariant(QChar('A')) << "65";
        QTest::newRow("string unchanged") << QVariant(QStringLiteral(" OL ")) << " OL ";
        QTest::newRow("time text unchanged") << QVariant(QStringLiteral("14:05:09")) << "14:05:09";
        QTest::newRow("date-time")
            << QVariant(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 9))) << "2024-03-09 14:05:09";
        QTest::newRow("invalid") << QVariant() << "";
    }
    void cellTexts()
    {
        QFETCH(QVariant, value);
        QTEST(TablePrinter::cellText(value), "text");
    }

    // A page too small for one row prints one row per page, past its bottom edge.
    void tinyPagePrintsOneRowPerPage()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tiny.pdf"));
        auto printer = pdfPrinter(file);
        printer->setPageSize(QPageSize(QSizeF(30, 15), QPageSize::Millimeter, "tiny"));
        printer->setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Millimeter);
        GeneratedModel model(3);
        print({&model}, *printer);
        QCOMPARE(pdfPages(file).size(), 3);
    }

    // Fewer PrintColumn entries than model columns: only the described columns print.
    void columnsBeyondTheListAreLeftOut()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("few.pdf"));
        auto printer = pdfPrinter(file);
        GeneratedModel model(2);
        PrintColumn number{QStringLiteral("No."), QRect(), 1};
        PrintColumn time{QStringLiteral("Time"), QRect(), 1};
        TablePrinter table({&model});
        table.setTitle(QStringLiteral("Test Data"));
        table.setColumns({&number, &time});
        table.slotPaintRequested(printer.get());
        const QStringList pages = pdfPages(file);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.at(0).contains(GeneratedModel::cell(2, 1).toString()));
        QVERIFY(!pages.at(0).contains(QStringLiteral("mV")));
    }

    // The window deletes its models on Clear while the preview may still be open: the printer
    // prints the rows as they were when it was made, and never reads the models again.
    void printsRowsAsTheyWereWhenMade()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("after.pdf"));
        auto printer = pdfPrinter(file);
        auto first = std::make_unique<GeneratedModel>(2, 1);
        auto second = std::make_unique<QStandardItemModel>(0, 6);
        Columns columns;
        TablePrinter table({first.get(), second.get()});
        table.setTitle(QStringLiteral("Test Data"));
        table.setColumns(columns.list());
        first.reset();
        second.reset();
        table.slotPaintRequested(printer.get());
        const QStringList pages = pdfPages(file);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(rowsOnPage(pages.at(0)), range(1, 2));
    }

    // Every laid-out page is reported; a cancel ends the layout after the page under way.
    void layoutReportsPagesAndCancels_data()
    {
        QTest::addColumn<int>("cancelAt"); // 0: never
        QTest::addColumn<int>("printed");
        QTest::newRow("whole layout") << 0 << 3;
        QTest::newRow("cancel after page 1") << 1 << 1;
        QTest::newRow("cancel after page 2") << 2 << 2;
    }
    void layoutReportsPagesAndCancels()
    {
        QFETCH(int, cancelAt);
        QFETCH(int, printed);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pages.pdf"));
        auto printer = pdfPrinter(file);
        int pitch = 0;
        int perPage = 0;
        pageMetrics(*printer, &pitch, &perPage);
        GeneratedModel model(2 * perPage + 1);
        Columns columns;
        TablePrinter table({&model});
        table.setColumns(columns.list());
        QList<QPair<int, int>> reports;
        connect(&table, &TablePrinter::layoutProgress, [&](int done, int pages) {
            reports.append({done, pages});
            if (done == cancelAt)
                table.cancelLayout();
        });
        table.slotPaintRequested(printer.get());
        QCOMPARE(pdfPages(file).size(), printed);
        QCOMPARE(reports.size(), printed);
        for (int p = 0; p < printed; ++p)
            QCOMPARE(reports.at(p), qMakePair(p + 1, 3));
        // The next request lays every page out again.
        reports.clear();
        auto again = pdfPrinter(dir.filePath(QStringLiteral("again.pdf")));
        cancelAt = 0;
        table.slotPaintRequested(again.get());
        QCOMPARE(reports.size(), 3);
    }

    // The preview opens maximised with minimise and maximise buttons, lays the pages out and
    // returns once closed.
    void previewShowsThePages()
    {
        GeneratedModel model(3);
        Columns columns;
        TablePrinter table({&model});
        table.setTitle(QStringLiteral("Test Data"));
        table.setColumns(columns.list());
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            auto* preview = dialog ? dialog->findChild<QPrintPreviewWidget*>() : nullptr;
            if (!preview || preview->pageCount() == 0)
                return;
            seen = dialog->isMaximized() &&
                   (dialog->windowFlags() & Qt::WindowMinMaxButtonsHint) ==
                       Qt::WindowMinMaxButtonsHint &&
                   preview->pageCount() == 1;
            dialog->reject();
        });
        poll.start(20);
        table.printPreview();
        QVERIFY(seen);
    }
};

QTEST_MAIN(TstTablePrinter)
#include "tst_tableprinter.moc"

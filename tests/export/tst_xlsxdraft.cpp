// SPDX-License-Identifier: MIT
#include "fakeoffice.h"
#include "testsupport.h"
#include "workbookdata.h"
#include "workbooksaver.h"
#include "xlsbwriter.h"
#include "xlsxdraft.h"
#include "xlsxwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray contents(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows `first`..`last` of `sheet` as an export writes them: a number, a time, texts.
void fill(SheetData* sheet, int first, int last)
{
    for (int r = first; r <= last; ++r) {
        sheet->setCell(r, 1, CellValue::fromText(QString::number(r)));
        sheet->setCell(
            r, 2,
            CellValue::fromText(QStringLiteral("12:%1:07").arg(r % 60, 2, 10, QLatin1Char('0'))));
        sheet->setCell(r, 3,
                       CellValue::fromText(r % 3 ? QStringLiteral("DC") : QStringLiteral(" OL ")));
        sheet->setCell(r, 4, CellValue::fromText(QStringLiteral("\u03A9 %1").arg(r % 7)));
    }
}

// The file the draft completed, or empty when it has none or it failed.
QByteArray draftOf(WorkbookData& book)
{
    XlsxDraft* draft = book.finishDraft();
    if (!draft)
        return {};
    draft->wait();
    return draft->succeeded() ? contents(draft->fileName()) : QByteArray();
}

QByteArray writtenAtOnce(const WorkbookData& book, WorkbookFormat format, const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("at-once"));
    const bool written = format == WorkbookFormat::Xlsx ? XlsxWriter::write(book, file)
                                                        : XlsbWriter::write(book, file);
    return written ? contents(file) : QByteArray();
}
} // namespace

Q_DECLARE_METATYPE(WorkbookFormat)

class TstXlsxDraft : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Filled sheet after sheet, as an export fills it, the workbook's draft is byte for byte
    // the file written of the finished workbook at once, in the format it was asked for.
    void draftIsTheFileWrittenAtOnce_data()
    {
        QTest::addColumn<WorkbookFormat>("format");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsb") << WorkbookFormat::Xlsb << "xlsb";
        QTest::newRow("xlsx") << WorkbookFormat::Xlsx << "xlsx";
    }
    void draftIsTheFileWrittenAtOnce()
    {
        QFETCH(WorkbookFormat, format);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        WorkbookData book;
        book.allowDraft(format);
        fill(book.sheet(1), 1, 5000);
        fill(book.sheet(2), 1, 3000); // sheet 1 is written meanwhile
        fill(book.sheet(3), 1, 10);
        XlsxDraft* written = book.finishDraft();
        QVERIFY(written);
        QCOMPARE(written->format(), format);
        QCOMPARE(QFileInfo(written->fileName()).suffix(), suffix);
        const QByteArray draft = draftOf(book);
        QVERIFY(!draft.isEmpty());
        QCOMPARE(draft, writtenAtOnce(book, format, dir));
    }

    // One sheet is written by the save itself; a draft is made only once a second begins,
    // and only by a workbook that allows one.
    void noDraftWithoutASecondSheetOrItsAllowance()
    {
        WorkbookData single;
        single.allowDraft();
        fill(single.sheet(1), 1, 100);
        QVERIFY(!single.finishDraft());
        WorkbookData plain;
        fill(plain.sheet(1), 1, 100);
        fill(plain.sheet(2), 1, 100);
        QVERIFY(!plain.sheet(1)->isSealed());
        QVERIFY(!plain.finishDraft());
    }

    // A sealed sheet that changes after all, or a sheet added once the draft was completed,
    // drops the draft: the save then writes the workbook as it is, change included.
    void changeAfterSealingDropsTheDraft_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("cell of a sealed sheet") << 0;
        QTest::newRow("cell cleared in a sealed sheet") << 1;
        QTest::newRow("sheet added after finishing") << 2;
        QTest::newRow("last sheet changed after finishing") << 3;
    }
    void changeAfterSealingDropsTheDraft()
    {
        QFETCH(int, change);
        WorkbookData book;
        book.allowDraft();
        fill(book.sheet(1), 1, 4000);
        fill(book.sheet(2), 1, 10);
        QVERIFY(book.sheet(1)->isSealed());
        QVERIFY(!book.sheet(2)->isSealed());
        if (change == 0)
            book.sheet(1)->setCell(7, 1, CellValue::fromText(QStringLiteral("changed")));
        else if (change == 1)
            book.sheet(1)->setCell(4000, 3, CellValue());
        XlsxDraft* finished = change >= 2 ? book.finishDraft() : nullptr;
        if (change >= 2) {
            QVERIFY(finished);
            QVERIFY(book.sheet(2)->isSealed());
        }
        if (change == 2)
            fill(book.sheet(3), 1, 2);
        else if (change == 3)
            book.sheet(2)->setCell(1, 1, CellValue::fromText(QStringLiteral("changed")));
        QVERIFY(!book.sheet(1)->isSealed());
        QVERIFY(!book.finishDraft());
        // The workbook itself took the change.
        if (change == 0)
            QCOMPARE(book.sheet(1)->cell(7, 1).text, QStringLiteral("changed"));
        else if (change == 1)
            QCOMPARE(book.sheet(1)->cell(4000, 3).kind, CellValue::Empty);
        else if (change == 2)
            QCOMPARE(book.sheetCount(), 3);
        else
            QCOMPARE(book.sheet(2)->cell(1, 1).text, QStringLiteral("changed"));
    }

    // The save hands LibreOffice the draft when it is in the saver's input format, and else
    // writes the workbook itself, in that format.
    void saverTakesOnlyADraftOfItsFormat_data()
    {
        QTest::addColumn<WorkbookFormat>("draftFormat");
        QTest::addColumn<WorkbookFormat>("input");
        QTest::newRow("xlsb draft, xlsb input") << WorkbookFormat::Xlsb << WorkbookFormat::Xlsb;
        QTest::newRow("xlsx draft, xlsx input") << WorkbookFormat::Xlsx << WorkbookFormat::Xlsx;
        QTest::newRow("xlsx draft, xlsb input") << WorkbookFormat::Xlsx << WorkbookFormat::Xlsb;
        QTest::newRow("xlsb draft, xlsx input") << WorkbookFormat::Xlsb << WorkbookFormat::Xlsx;
    }
    void saverTakesOnlyADraftOfItsFormat()
    {
        QFETCH(WorkbookFormat, draftFormat);
        QFETCH(WorkbookFormat, input);
        QTemporaryDir dir;
        // Keeps what it is handed, and its name, before it is removed with the saver's folder.
        const QString handed = dir.filePath(QStringLiteral("handed"));
        const QString handedName = dir.filePath(QStringLiteral("handed-name"));
        const QString office = fakeoffice::writeScript(
            dir.path(), QStringLiteral("soffice"),
            fakeoffice::parseArguments() + "cp \"$src\" '" + handed.toUtf8() +
                "'\necho \"$src\" > '" + handedName.toUtf8() + "'\nprintf '" +
                fakeoffice::ole2Magic() + "' > \"$out/$base.xls\"");
        QVERIFY(!office.isEmpty());
        WorkbookData book;
        book.allowDraft(draftFormat);
        fill(book.sheet(1), 1, 3000);
        fill(book.sheet(2), 1, 10);
        XlsxDraft* draft = book.finishDraft();
        QVERIFY(draft);
        WorkbookSaver saver(book, office, 30000);
        saver.setInput(input);
        saver.setDraft(draft);
        QVERIFY(saver.save(dir.filePath(QStringLiteral("readings.xls"))));
        const QString name = QString::fromUtf8(contents(handedName).trimmed());
        QCOMPARE(name == draft->fileName(), draftFormat == input);
        QCOMPARE(QFileInfo(name).suffix(),
                 input == WorkbookFormat::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("xlsb"));
        const QByteArray file = contents(handed);
        QVERIFY(!file.isEmpty());
        QCOMPARE(file, writtenAtOnce(book, input, dir));
    }

    // Deleting the workbook midway stops the thread and leaves no file of the draft.
    void deletingTheWorkbookRemovesTheDraft()
    {
        QString fileName;
        {
            WorkbookData book;
            book.allowDraft();
            fill(book.sheet(1), 1, 20000);
            fill(book.sheet(2), 1, 20000);
            XlsxDraft* draft = book.finishDraft();
            QVERIFY(draft);
            fileName = draft->fileName();
            QVERIFY(!fileName.isEmpty());
        }
        QVERIFY(!QFile::exists(fileName));
    }
};

QTEST_GUILESS_MAIN(TstXlsxDraft)
#include "tst_xlsxdraft.moc"

// SPDX-License-Identifier: MIT
#pragma once

#include "sheetdata.h"
#include "workbookwriter.h"

#include <memory>
#include <vector>

class XlsxDraft;

// A workbook in memory: its worksheets in order, named "Sheet1", "Sheet2", ...
// A new workbook holds one empty sheet; further sheets are added one at a time at the end.
//
// Allowed to (allowDraft()) and filled as an export fills it, sheet after sheet, it has its
// .xlsb written meanwhile: once a further sheet is added, the ones before it are sealed and
// handed to an XlsxDraft, which writes them on a thread of its own. Changing a sealed sheet
// drops the draft first (see SheetData::isSealed()); the save then writes the whole file.
//     WorkbookData book;
//     book.allowDraft();
//     book.sheet(1)->setCell(1, 1, CellValue::fromText("1"));
//     book.sheet(2);                        // sheet 1 is being written
//     XlsxDraft* draft = book.finishDraft(); // null: write the file the usual way
class WorkbookData
{
public:
    WorkbookData();
    ~WorkbookData();
    WorkbookData(const WorkbookData&) = delete;
    WorkbookData& operator=(const WorkbookData&) = delete;

    int sheetCount() const { return int(sheets.size()); }
    // Sheet `number` counted from 1; number sheetCount() + 1 is created on demand.
    // Null for any other number, so a stray index cannot allocate thousands of sheets.
    SheetData* sheet(int number);
    const SheetData& sheetAt(int index) const { return *sheets.at(size_t(index)); }
    qint64 cellCount() const;

    // Has the workbook write its draft, in `format`, from now on (the automation object's
    // workbooks do); others, filled and saved at once, need none.
    void allowDraft(WorkbookFormat format = WorkbookFormat::Xlsb)
    {
        drafting = true;
        draftFormat = format;
    }
    // Stops and removes the draft; the workbook writes no further draft.
    void dropDraft();
    // Seals every sheet: the draft, if any, then completes the file. Null without a draft.
    XlsxDraft* finishDraft();

private:
    void seal(int count);

    std::vector<std::unique_ptr<SheetData>> sheets;
    std::unique_ptr<XlsxDraft> draft;
    int sealed = 0; // sheets handed to the draft, from the first
    bool drafting = false;
    WorkbookFormat draftFormat = WorkbookFormat::Xlsb;
};

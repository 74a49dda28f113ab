// SPDX-License-Identifier: MIT
#pragma once

#include "sheetdata.h"

#include <memory>
#include <vector>

// A workbook in memory: its worksheets in order, named "Sheet1", "Sheet2", ...
// A new workbook holds one empty sheet; further sheets are added one at a time at the end.
class WorkbookData
{
public:
    WorkbookData();

    int sheetCount() const { return int(sheets.size()); }
    // Sheet `number` counted from 1; number sheetCount() + 1 is created on demand.
    // Null for any other number, so a stray index cannot allocate thousands of sheets.
    SheetData* sheet(int number);
    const SheetData& sheetAt(int index) const { return *sheets.at(size_t(index)); }
    qint64 cellCount() const;

private:
    std::vector<std::unique_ptr<SheetData>> sheets;
};

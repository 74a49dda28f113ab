// SPDX-License-Identifier: MIT
#include "workbookdata.h"

WorkbookData::WorkbookData()
{
    sheet(1);
}

SheetData* WorkbookData::sheet(int number)
{
    if (number < 1 || number > sheetCount() + 1)
        return nullptr;
    if (number == sheetCount() + 1)
        sheets.push_back(std::make_unique<SheetData>(QStringLiteral("Sheet%1").arg(number)));
    return sheets.at(size_t(number - 1)).get();
}

qint64 WorkbookData::cellCount() const
{
    qint64 count = 0;
    for (const auto& sheet : sheets)
        count += sheet->cellCount();
    return count;
}

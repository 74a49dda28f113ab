// SPDX-License-Identifier: MIT
#include "workbookdata.h"

#include "xlsxdraft.h"

WorkbookData::WorkbookData()
{
    sheet(1);
}

WorkbookData::~WorkbookData() = default;

SheetData* WorkbookData::sheet(int number)
{
    if (number < 1 || number > sheetCount() + 1)
        return nullptr;
    if (number == sheetCount() + 1) {
        // The sheets before a new one are done with, as an export fills them; a sheet added
        // after the draft was completed is one it lacks.
        if (draft && draft->isFinishing())
            dropDraft();
        else
            seal(sheetCount());
        sheets.push_back(std::make_unique<SheetData>(QStringLiteral("Sheet%1").arg(number)));
    }
    return sheets.at(size_t(number - 1)).get();
}

qint64 WorkbookData::cellCount() const
{
    qint64 count = 0;
    for (const auto& sheet : sheets)
        count += sheet->cellCount();
    return count;
}

void WorkbookData::seal(int count)
{
    if (!drafting || count <= sealed)
        return;
    if (!draft)
        draft = std::make_unique<XlsxDraft>(draftFormat);
    for (; sealed < count; ++sealed) {
        SheetData* data = sheets[size_t(sealed)].get();
        data->setSealedBy(this);
        draft->seal(data);
    }
}

void WorkbookData::dropDraft()
{
    draft.reset();
    for (const auto& data : sheets)
        data->setSealedBy(nullptr);
    sealed = 0;
    drafting = false;
}

XlsxDraft* WorkbookData::finishDraft()
{
    if (!draft)
        return nullptr;
    seal(sheetCount());
    draft->finish();
    return draft.get();
}

/*
 * Copies one recorded reading into a JournalRow: its time, value text and value, and the function,
 * range and unit only when the record has a range item.
 */
#include "journalrow.h"

#include "dmmdata.h"
#include "rangeitem.h"

JournalRow JournalRow::fromRecord(const DmmData& record, qint64 number)
{
    JournalRow row;
    row.number = number;
    row.time = record.time();
    row.valueText = record.valueText();
    row.value = record.value();
    if (const RangeItem* item = record.item()) {
        row.hasItem = true;
        row.function = item->function;
        row.range = item->range;
        row.unit = item->unit;
    }
    return row;
}

// SPDX-License-Identifier: MIT
#include "dmmdata.h"

#include "rangeitem.h"

#include <cmath>

DmmData::DmmData(const QByteArray& frame, QObject* parent) : QObject(parent), frame_(frame) {}

void DmmData::setStatus(uint32_t status)
{
    // Tests one bit of the status word; e.g. 0x50000 sets bits 16 and 18, so hold and ol are true.
    auto bit = [status](int n) { return ((status >> n) & 1u) != 0; };
    status_ = status;
    hold_ = bit(16);
    hv_ = bit(17);
    ol_ = bit(18);
    negative_ = bit(19);
    rel_ = bit(12);
    manualRange_ = bit(13);
    err_ = bit(14);
    min_ = bit(8);
    max_ = bit(9);
    // Bits 10-11 give a dot position from 0 to 3.
    olDotPos_ = int32_t((status >> 10) & 0x3);
    sel_ = bit(6);
    diodeFlag1_ = bit(0);
    diodeFlag2_ = bit(1);
}

void DmmData::setValueText(const QString& text)
{
    valueText_ = text;
    // Only a leading plus sign is dropped; a minus stays in the text.
    if (valueText_.startsWith(QLatin1Char('+')))
        valueText_.remove(0, 1);

    hasNumber_ = false;
    if (err_) {
        value_ = 0.0;
    } else if (ol_) {
        // An overload reads as the range's full scale, negated when the negative flag is set, and
        // as 0 without an item.
        const double range = item_ ? double(item_->range) : 0.0;
        value_ = negative_ ? -range : range;
    } else {
        QString digits = valueText_;
        digits.remove(QLatin1Char(' '));
        bool ok = false;
        value_ = digits.toDouble(&ok);
        // "inf" and "nan" parse too; no meter display shows them, and they would break scaling.
        hasNumber_ = ok && std::isfinite(value_);
        if (!hasNumber_)
            value_ = 0.0;
    }
}

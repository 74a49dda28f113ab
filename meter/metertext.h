#pragma once

#include <QString>

// Text that comes from the meter (its device ID) made safe to show: control characters, which
// a terminal would obey (escape sequences, CR, LF), and the Unicode marks that reorder text
// (right-to-left overrides and isolates) are shown as "\xHH" or "<U+XXXX>" instead of acting.
//
//   label->setText(MeterText::inert(id));
class MeterText
{
public:
    static QString inert(const QString& text);
};

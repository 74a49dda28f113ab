/*
 * Makes meter text harmless to display, character by character. Each C0 control, DEL or C1 control
 * becomes a two-digit lowercase "\xhh" escape, and each bidirectional mark becomes an uppercase
 * "<U+XXXX>" tag. Every other character is copied unchanged.
 */
#include "metertext.h"

namespace {

bool reorders(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

} // namespace

QString MeterText::inert(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (reorders(u))
            shown += QStringLiteral("<U+%1>").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

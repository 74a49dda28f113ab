// SPDX-License-Identifier: MIT
#include "terminaltext.h"

#include <QVector>

namespace {

bool isControl(uint c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Characters that change the order in which the text after them is shown: the Arabic letter
// mark, LRM and RLM, the line and paragraph separators, embeddings and overrides, isolates.
bool reorders(uint c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString hex(uint c, int digits)
{
    return QString::number(c, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

QString TerminalText::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QVector<uint> codes = text.toUcs4();
    for (const uint c : codes) {
        if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c < 0x80 && isControl(c))
            out += QLatin1String("\\x") + hex(c, 2);
        else if (isControl(c) || reorders(c))
            out += QLatin1String("\\u") + hex(c, 4);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

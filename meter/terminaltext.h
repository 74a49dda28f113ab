// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Text from the meter or the bridge made safe to print: a device must not be able to move the
// cursor, recolour or retitle the terminal, or start a line of its own. Control characters
// (C0, DEL, C1) and the bidirectional overrides, embeddings, isolates and marks that reorder what
// follows them are written as escapes; a backslash is doubled, so an escape cannot be faked.
//
//   messages << "Device ID: " << TerminalText::escaped(id);   // "A\x1B[2J" -> "A\\x1B[2J"
class TerminalText
{
public:
    static QString escaped(const QString& text);
};

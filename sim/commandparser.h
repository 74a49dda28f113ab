// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

// Finds the program's command frames in the bytes the meter's UART receives. Anything that is
// not a complete frame with a correct checksum is skipped, as the meter's firmware would.
class CommandParser
{
public:
    struct Command
    {
        quint8 code;
        QByteArray payload;
    };

    // Appends bytes and returns the commands completed by them, in order.
    QList<Command> feed(const QByteArray& bytes);
    void clear() { pending.clear(); }

private:
    bool takeFrame(QList<Command>& out);

    QByteArray pending;
};

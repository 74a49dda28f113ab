// SPDX-License-Identifier: MIT
#include "csvformat.h"

#include "reading.h"
#include "readingcolumns.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QLocale>

QStringList CsvFormat::tableHeader()
{
    return ReadingColumns::exportHeaders();
}

QStringList CsvFormat::journalHeader()
{
    // The journal's first six columns are exactly the table export's, so both files line up column
    // for column; the two extra ones come last.
    return tableHeader() << QStringLiteral("Date Time") << QStringLiteral("Numeric Value");
}

QString CsvFormat::field(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    // Empty text is never quoted, so an empty cell is written as nothing between two commas.
    bool quote = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    // Scanning stops at the first comma, quote, CR or LF, since one is enough to require quotes.
    for (int i = 0; !quote && i < text.size(); ++i)
        quote = special.contains(text.at(i));
    if (!quote)
        return text;
    QString quoted = text;
    // Inner quotes are doubled: a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray CsvFormat::line(const QStringList& fields)
{
    QString text;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += field(fields.at(i));
    }
    // An empty list still gives a line, just CRLF.
    return text.toUtf8() + "\r\n";
}

QByteArray CsvFormat::journalLine(const Reading& row)
{
    // Range and Numeric Value are left empty when the reading has no range item or no number.
    const QString noItem;
    // The C locale keeps the time as 24-hour hh:mm:ss whatever the user's locale is.
    return line({QString::number(row.number), QLocale::c().toString(row.time.time(), "hh:mm:ss"),
                 row.function, row.hasItem ? QString::number(row.range) : noItem, row.valueText,
                 row.unit, isoDateTime(row.time), row.hasNumber ? number(row.value) : noItem});
}

QStringList CsvFormat::modelRow(const QAbstractItemModel& model, int row)
{
    QStringList cells;
    // Only top-level rows are read: columns and indexes are taken under the root.
    const int columns = model.columnCount();
    for (int column = 0; column < columns; ++column)
        cells << model.data(model.index(row, column), Qt::DisplayRole).toString();
    return cells;
}

QString CsvFormat::isoDateTime(const QDateTime& time)
{
    return Reading::isoTime(time);
}

QString CsvFormat::number(double value)
{
    // The 'g' format with shortest precision gives 0.1 as "0.1", not "0.10000000000000001".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QAbstractItemModel;
class QDateTime;
struct Reading;

// Rows of the CSV files we write (RFC 4180, UTF-8, CRLF line ends): the table's columns as the
// window shows them, and for the journal two more, the full local date-time and the number.
//
//   QByteArray bytes = CsvFormat::line(CsvFormat::journalHeader());
//   bytes += CsvFormat::journalLine(Reading::fromRecord(record, rowNumber));
//
// Every line ends with CRLF, so a file cut after any complete line is still a valid CSV file.
class CsvFormat
{
public:
    // "No.", "Time", "Function", "Range", "Value", "Unit": the header of the table's export.
    static QStringList tableHeader();
    // The table's header and "Date Time", "Numeric Value".
    static QStringList journalHeader();

    // One field, quoted when it holds a comma, a quote, a line break or outer spaces
    // (" OL " keeps its spaces in every reader).
    static QString field(const QString& text);
    // The fields joined with commas, UTF-8, ending in CRLF.
    static QByteArray line(const QStringList& fields);

    // The journal's line of one recorded reading: the table's columns as the table shows them,
    // then the date-time and the number. Overload and Err have no number: their cell is empty
    // (the value column keeps " OL " or "Err"), so no stand-in value passes for a measurement.
    static QByteArray journalLine(const Reading& row);
    // The display texts of one row of a table model, in column order.
    static QStringList modelRow(const QAbstractItemModel& model, int row);

    // 2024-05-01T14:03:22.123+02:00: local time with milliseconds and the UTC offset.
    static QString isoDateTime(const QDateTime& time);
    // The shortest text that reads back as the same double ("1.234", "-60", "0.0001").
    static QString number(double value);
};

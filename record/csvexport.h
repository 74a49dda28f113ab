// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;

// Writes the reading table to a CSV file (RFC 4180, UTF-8): the header row, then every row of
// every page in table order, each cell as the table shows it. The file appears under its name
// only once it is complete, so a failed export never leaves a truncated file behind.
//
//   QString why;
//   if (!CsvExport::write(fileName, pages, &why))
//       ... tell the user, with why
class CsvExport
{
public:
    // true only when the whole file was written and is in place.
    static bool write(const QString& fileName, const QList<QAbstractItemModel*>& pages,
                      QString* errorString = nullptr);
};

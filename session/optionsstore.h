// SPDX-License-Identifier: MIT
#pragma once

#include "options.h"

#include <QString>
#include <QStringList>

// Reads and writes options.ini without trusting it. QSettings decodes a value such as
// "@Variant(...)" or a splitter state by allocating whatever size the bytes claim, so a crafted
// or damaged file would abort every start. Each line is checked against the form we write
// before QSettings sees it; a value that fails gives its default, and the reason is kept for
// the caller to report.
//
//   const OptionsStore::Loaded loaded = OptionsStore::load(path);
//   for (const QString& note : loaded.notes) qWarning("%s", qPrintable(note));
//   OptionsStore::save(path, options);
class OptionsStore
{
public:
    struct Loaded
    {
        Options options;
        QStringList notes; // one line per value that fell back to its default
    };

    static Loaded load(const QString& path);
    // Writes the whole file anew through a temporary file renamed over it: a crash mid-write
    // leaves the old file, and a damaged line of the old file is not carried over.
    static bool save(const QString& path, const Options& options);

    // The shapes QWidget::saveGeometry() and QSplitter::saveState() write, with sane sizes.
    static bool isGeometry(const QByteArray& state);
    static bool isSplitterState(const QByteArray& state);

    static constexpr qint64 LargestFile = qint64(64) * 1024; // ours is under 1 KiB
};

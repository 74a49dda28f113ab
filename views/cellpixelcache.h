// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QVector>

// The pixels of table cells as the view painted them, by what decides them: the column, the
// cell's size and its texts and colours. Painting a cell's text costs its layout and shaping
// every time; a row of readings repeats most of its cells (function, range, unit, often the
// time and the value), so a new row is mostly copied from earlier ones.
//
// The owner states the rest of the look (palette, font, style...) with setLook() before each
// use: a different look empties the cache. Entries are kept up to a bound, then dropped all
// at once.
//
//   CellPixelCache cache;
//   cache.setLook(look);
//   if (!cache.copyTo(image, device, key))   // device: the cell's rectangle in image
//       { paint it; cache.store(image, device, key); }
class CellPixelCache
{
public:
    struct Key
    {
        int column = 0;
        QSize size;       // the cell's, in device pixels
        QRect part;       // the part of it shown (and kept), in device pixels from its corner
        QString text;     // what the cell shows, as the model gives it
        int textType = 0; // the text's type in the model: a number is shown in the locale's form
        int alignment = 0;
        int flags = 0;
        QRgb foreground = 0; // the text colour the model asks for, if any
        bool ownForeground = false;
        bool operator==(const Key& other) const
        {
            return column == other.column && size == other.size && part == other.part &&
                   textType == other.textType && alignment == other.alignment &&
                   flags == other.flags && foreground == other.foreground &&
                   ownForeground == other.ownForeground && text == other.text;
        }
    };

    // Everything else the pixels depend on: the owner's settings and the identities of its
    // palette, style and delegate, as numbers, and its font and locale.
    struct Look
    {
        QVector<quint64> numbers;
        QFont font;
        QLocale locale;
        bool operator==(const Look& other) const
        {
            return numbers == other.numbers && font == other.font && locale == other.locale;
        }
    };

    static constexpr int MostCells = 512;

    // A different look empties the cache.
    void setLook(const Look& look);
    // Copies the pixels of the cell's part to rect of image; false when they are not known.
    bool copyTo(QImage& image, const QRect& rect, const Key& key) const;
    // Keeps the pixels of rect of image as those of the cell's part.
    void store(const QImage& image, const QRect& rect, const Key& key);
    void clear() { cells.clear(); }
    int size() const { return cells.size(); }

private:
    Look look_;
    QHash<Key, QImage> cells;
};

uint qHash(const CellPixelCache::Key& key, uint seed = 0);

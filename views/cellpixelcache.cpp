// SPDX-License-Identifier: MIT
#include "cellpixelcache.h"

#include <cstring>

namespace {

bool fits(const QImage& image, const QRect& rect)
{
    // Only 32-bit images, because copyPixels takes four bytes per pixel; an empty rectangle is
    // refused.
    return image.depth() == 32 && image.rect().contains(rect) && !rect.isEmpty();
}

void copyPixels(const QImage& from, const QRect& source, QImage& to, const QPoint& target)
{
    // A cell 100 pixels wide copies 400 bytes per row.
    const auto bytes = size_t(source.width()) * 4;
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(to.scanLine(target.y() + y) + qsizetype(target.x()) * 4,
                    from.constScanLine(source.y() + y) + qsizetype(source.x()) * 4, bytes);
}

} // namespace

uint qHash(const CellPixelCache::Key& key, uint seed)
{
    // Hashes only some of the fields, so keys that differ in part, alignment, flags or
    // ownForeground merely share a bucket; operator== still tells them apart.
    return qHash(key.text, seed) ^ qHash(key.column << 16 ^ key.textType, seed) ^
           qHash(key.foreground, seed) ^
           qHash(qint64(key.size.width()) << 32 | uint(key.size.height()), seed);
}

void CellPixelCache::setLook(const Look& look)
{
    // An equal look keeps every stored cell.
    if (look == look_)
        return;
    look_ = look;
    cells.clear();
}

bool CellPixelCache::copyTo(QImage& image, const QRect& rect, const Key& key) const
{
    if (!fits(image, rect) || rect.size() != key.part.size())
        return false;
    const auto it = cells.constFind(key);
    // Stored pixels carry the format of the image they came from, so a different format cannot be
    // copied byte for byte.
    if (it == cells.constEnd() || it->format() != image.format())
        return false;
    copyPixels(*it, it->rect(), image, rect.topLeft());
    return true;
}

void CellPixelCache::store(const QImage& image, const QRect& rect, const Key& key)
{
    if (!fits(image, rect) || rect.size() != key.part.size())
        return;
    // At 512 entries all are dropped at once before the new one is kept.
    if (cells.size() >= MostCells)
        cells.clear();
    QImage pixels(rect.size(), image.format());
    copyPixels(image, rect, pixels, QPoint(0, 0));
    cells.insert(key, pixels);
}

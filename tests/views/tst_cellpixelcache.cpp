// SPDX-License-Identifier: MIT
#include "cellpixelcache.h"
#include "testsupport.h"

#include <QTest>

namespace {

// Builds a key for a whole cell of the given size in column 2 with string content; the tests vary
// only the text, size or foreground to get a different key.
CellPixelCache::Key keyFor(const QString& text, const QSize& size = QSize(4, 3))
{
    CellPixelCache::Key key;
    key.column = 2;
    key.size = size;
    key.part = QRect(QPoint(0, 0), size);
    key.text = text;
    key.textType = QMetaType::QString;
    return key;
}

// A 10 by 8 image of one colour, so a 4-wide rectangle at x 8 runs past its right edge.
QImage filled(QRgb colour)
{
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A look holding a single number; looks with different numbers count as different looks.
CellPixelCache::Look lookWith(quint64 number)
{
    CellPixelCache::Look look;
    look.numbers = {number};
    return look;
}

} // namespace

// A cell's pixels come back where they are asked for, only under the same key and look.
class TstCellPixelCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void storedPixelsComeBackUnderTheSameKey()
    {
        CellPixelCache cache;
        cache.setLook(lookWith(1));
        QImage source = filled(qRgb(255, 255, 255));
        // Pixel (3,2) lies at offset (1,1) inside the stored rectangle (2,1,4,3), so after copying
        // to (5,4) it must appear at (6,5).
        source.setPixel(3, 2, qRgb(1, 2, 3));
        cache.store(source, QRect(2, 1, 4, 3), keyFor("12.5"));

        QImage target = filled(qRgb(0, 0, 0));
        QVERIFY(cache.copyTo(target, QRect(5, 4, 4, 3), keyFor("12.5")));
        QCOMPARE(target.copy(5, 4, 4, 3), source.copy(2, 1, 4, 3));
        QCOMPARE(target.pixel(6, 5), qRgb(1, 2, 3));
        QCOMPARE(target.pixel(4, 4), qRgb(0, 0, 0)); // nothing outside the rectangle

        QImage untouched = filled(qRgb(0, 0, 0));
        CellPixelCache::Key coloured = keyFor("12.5");
        coloured.ownForeground = true;
        coloured.foreground = qRgb(208, 16, 16);
        // Each refused copy differs in one thing: its own foreground colour, its text, a target
        // width of 5 against the key's 4, or a target reaching x 12 in a 10-wide image; none of
        // them may write any pixel.
        QVERIFY(!cache.copyTo(untouched, QRect(5, 4, 4, 3), coloured));
        QVERIFY(!cache.copyTo(untouched, QRect(5, 4, 4, 3), keyFor("12.6")));
        QVERIFY(!cache.copyTo(untouched, QRect(5, 4, 5, 3), keyFor("12.5"))); // other size
        QVERIFY(!cache.copyTo(untouched, QRect(8, 4, 4, 3), keyFor("12.5"))); // past the edge
        QCOMPARE(untouched, filled(qRgb(0, 0, 0)));
    }

    void anotherLookEmptiesTheCache()
    {
        CellPixelCache cache;
        cache.setLook(lookWith(1));
        cache.store(filled(qRgb(9, 9, 9)), QRect(0, 0, 4, 3), keyFor("DC"));
        // Setting an equal look again keeps the stored cell; only a different look empties the
        // cache.
        cache.setLook(lookWith(1));
        QCOMPARE(cache.size(), 1);
        cache.setLook(lookWith(2));
        QCOMPARE(cache.size(), 0);
        QImage target = filled(qRgb(0, 0, 0));
        QVERIFY(!cache.copyTo(target, QRect(0, 0, 4, 3), keyFor("DC")));
    }

    void theNumberOfCellsIsBounded()
    {
        CellPixelCache cache;
        const QImage source = filled(qRgb(9, 9, 9));
        // Stores MostCells plus one distinct keys; the size must stay within the bound after every
        // store, and the key stored last must still be found.
        for (int i = 0; i <= CellPixelCache::MostCells; ++i) {
            cache.store(source, QRect(0, 0, 4, 3), keyFor(QString::number(i)));
            QVERIFY(cache.size() <= CellPixelCache::MostCells);
        }
        QImage target = filled(qRgb(0, 0, 0));
        QVERIFY(cache.copyTo(target, QRect(0, 0, 4, 3),
                             keyFor(QString::number(CellPixelCache::MostCells))));
    }
};

QTEST_MAIN(TstCellPixelCache)
#include "tst_cellpixelcache.moc"

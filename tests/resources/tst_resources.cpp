// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {
const QStringList allNames = {"app.ico",     "exit.ico",  "connect.ico", "save.ico", "remove.ico",
                              "picture.ico", "print.ico", "option.ico",  "hv.ico",   "dio1.ico",
                              "dio2.ico",    "dio3.ico",  "dio4.ico",    "sct2.png"};

// The images the readout loads, with the size it shows them at: hv.ico and sct2.png as they
// come, the diode/SCR states scaled to 48 x 24 keeping their aspect.
const QStringList readoutNames = {"hv.ico",   "dio1.ico", "dio2.ico",
                                  "dio3.ico", "dio4.ico", "sct2.png"};

QString path(const QString& name)
{
    return QStringLiteral(":/image/") + name;
}

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 200;
    return count;
}
} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void loadsWithItsTransparency_data();
    void loadsWithItsTransparency();
    void readoutPathWithoutSlash_data();
    void readoutPathWithoutSlash();
    void firstImageSize_data();
    void firstImageSize();
    void toolbarIconsCarryEverySize_data();
    void toolbarIconsCarryEverySize();
    void everyNameHasItsOwnPicture();
};

void TestResources::loadsWithItsTransparency_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : allNames)
        QTest::newRow(qPrintable(name)) << name;
}

// A decoded image that lost its alpha (an .ico mask read wrongly) or came out empty would
// still be a non-null pixmap: the corner must be clear and a fair part of the picture solid.
void TestResources::loadsWithItsTransparency()
{
    QFETCH(QString, name);
    const QPixmap pixmap(path(name));
    QVERIFY(!pixmap.isNull());
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    const int total = image.width() * image.height();
    QVERIFY2(opaquePixels(image) * 10 >= total, qPrintable(name));
    QVERIFY2(opaquePixels(image) * 10 <= total * 9, qPrintable(name));
}

void TestResources::readoutPathWithoutSlash_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : readoutNames)
        QTest::newRow(qPrintable(name)) << name;
}

// The readout writes some paths as ":image/NAME"; Qt looks a relative resource path up from
// the root, so both spellings must give the same picture.
void TestResources::readoutPathWithoutSlash()
{
    QFETCH(QString, name);
    const QPixmap withoutSlash(QStringLiteral(":image/") + name);
    QVERIFY(!withoutSlash.isNull());
    QCOMPARE(withoutSlash.toImage(), QPixmap(path(name)).toImage());
}

void TestResources::firstImageSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("hv") << "hv.ico" << QSize(32, 32);
    QTest::newRow("sct2") << "sct2.png" << QSize(48, 24);
    QTest::newRow("app") << "app.ico" << QSize(32, 32);
    for (const char* name : {"dio1.ico", "dio2.ico", "dio3.ico", "dio4.ico"})
        QTest::newRow(name) << name << QSize(48, 24);
}

// A pixmap takes the first image of an .ico. The diode states are scaled to 48 x 24 with a
// nearest-pixel transformation, which only looks clean when nothing is actually scaled.
void TestResources::firstImageSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QPixmap pixmap(path(name));
    QCOMPARE(pixmap.size(), size);
    const QPixmap shown = pixmap.scaled(48, 24, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (size.width() == 2 * size.height())
        QCOMPARE(shown.toImage(), pixmap.toImage());
}

void TestResources::toolbarIconsCarryEverySize_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : allNames)
        if (name.endsWith(".ico") && !name.startsWith("dio"))
            QTest::newRow(qPrintable(name)) << name;
}

// QIcon reads every image of an .ico, so menus and toolbars get a drawn size, not a scaled one.
void TestResources::toolbarIconsCarryEverySize()
{
    QFETCH(QString, name);
    const QList<QSize> sizes = QIcon(path(name)).availableSizes();
    for (int side : {16, 24, 32, 48, 64})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

// Catches two names listed for the same file.
void TestResources::everyNameHasItsOwnPicture()
{
    QList<QImage> images;
    for (const QString& name : allNames)
        images << QPixmap(path(name)).toImage();
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            QVERIFY2(images[i] != images[j], qPrintable(allNames[i] + " = " + allNames[j]));
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"

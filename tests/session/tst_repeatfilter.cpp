// SPDX-License-Identifier: MIT
// The repeat-skipping rule: new when value text or function name differs from the last new one.
#include "recordfixture.h"
#include "repeatfilter.h"
#include "testsupport.h"

#include <QTest>

class TstRepeatFilter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("readings"); // "function|value text"
        QTest::addColumn<QString>("expected");     // one letter each: n new, s skipped
        QTest::newRow("constant value") << QStringList{"DC|1.0", "DC|1.0", "DC|1.0"} << "nss";
        QTest::newRow("value comes back")
            << QStringList{"DC|1.0", "DC|2.0", "DC|1.0", "DC|1.0"} << "nnns";
        QTest::newRow("same text, other function")
            << QStringList{"DC|1.0", "AC|1.0", "AC|1.0"} << "nns";
        // Texts are compared exactly as given, so a leading space makes the value differ.
        QTest::newRow("spaces count") << QStringList{"DC| 1.0", "DC|1.0"} << "nn";
        // "|" splits into an empty function and an empty value text; such a first reading is
        // reported as skipped, not new.
        QTest::newRow("empty first reading") << QStringList{"|"} << "s";
    }
    void sequences()
    {
        QFETCH(QStringList, readings);
        QFETCH(QString, expected);
        // A fresh filter per row, so each sequence starts with nothing remembered.
        RepeatFilter filter;
        QString got;
        for (const QString& reading : readings) {
            const QStringList parts = reading.split('|');
            // The item lives only for this iteration; the record points at it and is made and used
            // within the same pass.
            const RangeItem item = recordfixture::makeItem(parts.at(0), " V", 6);
            const auto record = recordfixture::makeRecord(parts.at(1), QDateTime(), &item);
            got += filter.isNew(*record) ? 'n' : 's';
        }
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TstRepeatFilter)
#include "tst_repeatfilter.moc"

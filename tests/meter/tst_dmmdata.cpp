// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "rangeitem.h"
#include "testsupport.h"

#include <QTest>

namespace {
// Status masks for the err, overload and minus bits, at the bit numbers statusBits_data gives for
// err, ol and negative.
constexpr uint32_t Err = 1u << 14;
constexpr uint32_t Ol = 1u << 18;
constexpr uint32_t Negative = 1u << 19;
} // namespace

class TstDmmData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // A plain record with a meta-object of its own and nothing in it.
    void metaObject()
    {
        // When count and offset are equal, DmmData adds no methods, signals, slots or properties
        // to those of QObject.
        const QMetaObject& mo = DmmData::staticMetaObject;
        QCOMPARE(mo.className(), "DmmData");
        QCOMPARE(mo.superClass(), &QObject::staticMetaObject);
        QCOMPARE(mo.methodCount(), mo.methodOffset());
        QCOMPARE(mo.propertyCount(), mo.propertyOffset());
    }

    void constructorKeepsFrameAndClearsTheRest()
    {
        // A complete frame with no payload: header 0xAB 0xCD, length 3 and type 0x02, then the sum
        // 0xAB+0xCD+0x03+0x02 = 381 = 0x017D as high and low byte, as meterframes::frame builds
        // it.
        const QByteArray frame("\xAB\xCD\x03\x02\x01\x7D", 6);
        DmmData data(frame);
        QCOMPARE(data.frame(), frame);
        QVERIFY(!data.item());
        QCOMPARE(data.value(), 0.0);
        QVERIFY(data.valueText().isEmpty());
        QVERIFY(data.time().isNull());
        QCOMPARE(data.status(), 0u);
        QCOMPARE(data.olDotPos(), 0);
        QVERIFY(!data.isHold() && !data.isOL() && !data.isErr() && !data.isSel());
        QVERIFY(!data.parent());
    }

    // Rows give the text as set, the text expected back and the value. Only the first leading plus
    // is dropped, and spaces anywhere are skipped when parsing. Inf and nan give 0 with no number,
    // and err beats both the text and an overload. An overload reads as the item's range, negated
    // only together with the overload bit.
    void valueText_data()
    {
        QTest::addColumn<uint>("status");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("hasNumber");

        QTest::newRow("plus sign stripped") << 0u << 6 << "+1.234"
                                            << "1.234" << 1.234 << true;
        QTest::newRow("only one plus stripped") << 0u << 6 << "++1.5"
                                                << "+1.5" << 1.5 << true;
        QTest::newRow("minus kept") << 0u << 6 << "-0.056"
                                    << "-0.056" << -0.056 << true;
        QTest::newRow("inner and outer spaces") << 0u << 6 << " 1.2 3"
                                                << " 1.2 3" << 1.23 << true;
        QTest::newRow("spaces after sign") << 0u << 6 << "- 12.5"
                                           << "- 12.5" << -12.5 << true;
        QTest::newRow("not a number") << 0u << 6 << "1.2.3x"
                                      << "1.2.3x" << 0.0 << false;
        QTest::newRow("empty") << 0u << 6 << ""
                               << "" << 0.0 << false;
        QTest::newRow("infinity reads as 0") << 0u << 6 << "inf"
                                             << "inf" << 0.0 << false;
        QTest::newRow("nan reads as 0") << 0u << 6 << " nan"
                                        << " nan" << 0.0 << false;
        QTest::newRow("err beats the text") << Err << 6 << "1.234"
                                            << "1.234" << 0.0 << false;
        QTest::newRow("err beats overload") << (Err | Ol) << 6 << "Err"
                                            << "Err" << 0.0 << false;
        // 1832 comes only from the item, so this value shows where the overload number is taken
        // from.
        QTest::newRow("overload is the range") << Ol << 1832 << " OL "
                                               << " OL " << 1832.0 << false;
        QTest::newRow("negative overload") << (Ol | Negative) << 60 << "- O.L "
                                           << "- O.L " << -60.0 << false;
        QTest::newRow("minus flag alone does not negate") << Negative << 60 << "12.00"
                                                          << "12.00" << 12.0 << true;
    }

    void valueText()
    {
        QFETCH(uint, status);
        QFETCH(int, range);
        QFETCH(QString, text);
        QFETCH(QString, storedText);
        QFETCH(double, value);
        QFETCH(bool, hasNumber);

        // The range column becomes the item's last field, which the overload rows read back as
        // their value.
        RangeItem item{1, '2', QStringLiteral("DC"), QStringLiteral(" V"), range};
        DmmData data(QByteArray{});
        data.setStatus(status);
        data.setItem(&item);
        data.setValueText(text);
        QCOMPARE(data.valueText(), storedText);
        QCOMPARE(data.value(), value);
        QCOMPARE(data.hasNumber(), hasNumber);
        QCOMPARE(data.item(), &item);
    }

    void statusBits_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("flag");
        // Every single-bit flag; bits 4-5 and 10-11 hold numbers instead and are tested in
        // dotPositionAndFrequency.
        const std::pair<int, const char*> bits[] = {
            {16, "hold"}, {17, "hv"}, {18, "ol"},  {19, "negative"}, {12, "rel"},   {13, "manual"},
            {9, "max"},   {8, "min"}, {14, "err"}, {6, "sel"},       {0, "diode1"}, {1, "diode2"},
        };
        for (const auto& [bit, flag] : bits)
            QTest::newRow(flag) << bit << QString::fromLatin1(flag);
    }

    // Each status bit sets its own flag and no other.
    void statusBits()
    {
        QFETCH(int, bit);
        QFETCH(QString, flag);
        DmmData data(QByteArray{});
        data.setStatus(1u << bit);
        const std::pair<const char*, bool> flags[] = {
            {"hold", data.isHold()},       {"hv", data.isHV()},
            {"ol", data.isOL()},           {"negative", data.isNegative()},
            {"rel", data.isRel()},         {"manual", data.isManualRange()},
            {"max", data.isMax()},         {"min", data.isMin()},
            {"err", data.isErr()},         {"sel", data.isSel()},
            {"diode1", data.diodeFlag1()}, {"diode2", data.diodeFlag2()},
        };
        // Each flag must be set exactly when it is the row's own flag, so a bit that also raised
        // another flag fails.
        for (const auto& [name, set] : flags)
            QCOMPARE(set, flag == QLatin1String(name));
        // None of these single bits reaches the dot field at bits 10-11.
        QCOMPARE(data.olDotPos(), 0);
        QCOMPARE(data.status(), 1u << bit);
    }

    void dotPositionAndFrequency()
    {
        DmmData data(QByteArray{});
        // All 16 pairs of the 2-bit dot field at bits 10-11 and the frequency field at bits 4-5;
        // dot 2 with frequency 3 is 0x800 | 0x30 = 0x830, and no such value may raise rel, min,
        // max or sel.
        for (uint dot = 0; dot < 4; ++dot) {
            for (uint frequency = 0; frequency < 4; ++frequency) {
                data.setStatus((dot << 10) | (frequency << 4));
                QCOMPARE(data.olDotPos(), int(dot));
                QCOMPARE(data.testFrequency(), int(frequency));
                QVERIFY(!data.isRel() && !data.isMin() && !data.isMax() && !data.isSel());
            }
        }
    }

    void secondStatusReplacesTheFirst()
    {
        DmmData data(QByteArray{});
        // 0xFFFFF sets bits 0 to 19, so every flag is on and the dot field is 3; setting only bit
        // 12 next must leave just rel, showing that setStatus replaces rather than ORs.
        data.setStatus(0xFFFFF);
        QVERIFY(data.isHold() && data.isErr() && data.isSel() && data.diodeFlag2());
        QCOMPARE(data.olDotPos(), 3);
        data.setStatus(1u << 12);
        QVERIFY(data.isRel());
        QVERIFY(!data.isHold() && !data.isHV() && !data.isOL() && !data.isNegative());
        QVERIFY(!data.isManualRange() && !data.isErr() && !data.isMax() && !data.isMin());
        QVERIFY(!data.isSel() && !data.diodeFlag1() && !data.diodeFlag2());
        QCOMPARE(data.olDotPos(), 0);
        QCOMPARE(data.status(), 1u << 12);
    }

    void timeIsKept()
    {
        DmmData data(QByteArray{});
        // A leap day one millisecond before midnight, so both the date and the milliseconds have
        // to survive.
        const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 999));
        data.setTime(when);
        QCOMPARE(data.time(), when);
    }
};

QTEST_GUILESS_MAIN(TstDmmData)
#include "tst_dmmdata.moc"

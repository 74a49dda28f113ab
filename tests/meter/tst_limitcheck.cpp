// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "limitcheck.h"
#include "lx5310.h"
#include "rangeitem.h"
#include "reading.h"
#include "testsupport.h"
#include "unitscale.h"

#include <QHash>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

// Lets std::optional<double> serve as the type of QTest data columns, which the Limit columns
// below need.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
using Verdict = LimitCheck::Verdict;
using Limit = std::optional<double>;

// Status bits ORed into the status word that makeReading hands to DmmData; rows with no bit set
// pass 0.
constexpr uint32_t Err = 1u << 14;
constexpr uint32_t Ol = 1u << 18;
constexpr uint32_t Negative = 1u << 19;

// The table spells ohms with U+03A9; the ohm sign U+2126 is accepted as another spelling and must
// come out as this same symbol.
const QString Ohm = QString(QChar(0x03A9));

// What UnitScale::parse must give for one unit text: the power of ten to the base unit and the
// base symbol.
struct Expected
{
    int exponent;
    QString symbol;
};

// Every unit text the meter's table uses, written out here on its own, with what it means.
const QHash<QString, Expected>& tableUnits()
{
    // Keys are the exact unit texts of the table, leading space included, because everyTableRow
    // looks each row's text up here; a lone space is a known unit with exponent 0 and no symbol.
    static const QHash<QString, Expected> units = {
        {QStringLiteral("mV"), {-3, QStringLiteral("V")}},
        {QStringLiteral(" V"), {0, QStringLiteral("V")}},
        {QStringLiteral("uA"), {-6, QStringLiteral("A")}},
        {QStringLiteral("mA"), {-3, QStringLiteral("A")}},
        {QStringLiteral(" A"), {0, QStringLiteral("A")}},
        {QStringLiteral(" ") + Ohm, {0, Ohm}},
        {QStringLiteral("k") + Ohm, {3, Ohm}},
        {QStringLiteral("M") + Ohm, {6, Ohm}},
        {QStringLiteral("uH"), {-6, QStringLiteral("H")}},
        {QStringLiteral("mH"), {-3, QStringLiteral("H")}},
        {QStringLiteral(" H"), {0, QStringLiteral("H")}},
        {QStringLiteral(" "), {0, QString()}},
        {QStringLiteral("nF"), {-9, QStringLiteral("F")}},
        {QStringLiteral("uF"), {-6, QStringLiteral("F")}},
        {QStringLiteral("mF"), {-3, QStringLiteral("F")}},
        {QStringLiteral(" ") + QChar(0x03B2), {0, QString(QChar(0x03B2))}},
        {QStringLiteral(" ") + QChar(0x2103), {0, QString(QChar(0x2103))}},
        {QStringLiteral(" ") + QChar(0x2109), {0, QString(QChar(0x2109))}},
        {QStringLiteral(" Hz"), {0, QStringLiteral("Hz")}},
        {QStringLiteral("kHz"), {3, QStringLiteral("Hz")}},
        {QStringLiteral("MHz"), {6, QStringLiteral("Hz")}},
        {QStringLiteral(" %"), {0, QStringLiteral("%")}},
    };
    return units;
}

// Builds a reading from an empty frame, with the given row, value text and status; status defaults
// to 0, which is no flag at all.
std::unique_ptr<DmmData> makeReading(const RangeItem& item, const QString& text,
                                     uint32_t status = 0)
{
    auto data = std::make_unique<DmmData>(QByteArray{});
    data->setStatus(status);
    data->setItem(&item);
    data->setValueText(text);
    return data;
}

// A row whose function is always "DC"; only unit and range vary, and the range is what
// readingsWithoutNumber treats as full scale.
RangeItem row(const QString& unit, int range)
{
    return RangeItem{1, '0', QStringLiteral("DC"), unit, range};
}
} // namespace

class TstLimitCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // The chart draws limits in the readings' unit; an unknown unit draws none.
    void limitsInAUnit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<Limit>("lower");
        QTest::addColumn<Limit>("upper");
        // The limits -1.5 and 0.0025 are in base units: in mV each is multiplied by 1000, giving
        // -1500 and 2.5; in kΩ each is divided by 1000, giving -0.0015 and 2.5e-6; an unknown unit
        // leaves both unset.
        QTest::newRow("millivolts") << "mV" << Limit(-1500.0) << Limit(2.5);
        QTest::newRow("base unit") << "V" << Limit(-1.5) << Limit(0.0025);
        QTest::newRow("kilohms") << "kΩ" << Limit(-0.0015) << Limit(2.5e-6);
        QTest::newRow("no scale") << "hFE?" << Limit() << Limit();
    }
    void limitsInAUnit()
    {
        QFETCH(QString, unit);
        QFETCH(Limit, lower);
        QFETCH(Limit, upper);
        // Scaling by a power of ten is not exact in doubles, hence qFuzzyCompare instead of
        // QCOMPARE; none of the expected values is zero, where qFuzzyCompare would not work.
        const LimitCheck drawn = LimitCheck(-1.5, 0.0025).inUnit(unit);
        QCOMPARE(drawn.lower().has_value(), lower.has_value());
        QCOMPARE(drawn.upper().has_value(), upper.has_value());
        if (lower)
            QVERIFY(qFuzzyCompare(*drawn.lower(), *lower));
        if (upper)
            QVERIFY(qFuzzyCompare(*drawn.upper(), *upper));
        // An unset limit stays unset in any unit, known or not.
        QVERIFY(!LimitCheck(std::nullopt, 1.0).inUnit(unit).lower());
    }

    void everyTableRow_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("range");
        // A driver without a device, made only to read its range table of 81 rows; each data row
        // is named by function, range and unit.
        LX5310 meter(nullptr);
        QCOMPARE(meter.rows().size(), 81);
        for (const RangeItem* item : meter.rows())
            QTest::addRow("%s %d%s", qPrintable(item->function), item->range,
                          qPrintable(item->unit))
                << item->unit << int(item->range);
    }

    // Every unit of the table scales to its base unit, and a reading written in it compares
    // exactly at a limit given in the base unit: equal is inside, one digit more is outside.
    void everyTableRow()
    {
        QFETCH(QString, unit);
        QFETCH(int, range);
        // A unit text in the table that tableUnits lacks fails here, with the text in the message.
        QVERIFY2(tableUnits().contains(unit), qPrintable(unit));
        const Expected expected = tableUnits().value(unit);
        const std::optional<UnitScale> scale = UnitScale::parse(unit);
        QVERIFY(scale);
        QCOMPARE(scale->exponent(), expected.exponent);
        QCOMPARE(scale->symbol(), expected.symbol);

        const RangeItem item = row(unit, range);
        // Texts whose scaled value and the limit typed in the base unit need not be the same
        // double (0.009 mV / 1000 and 0.009e-3 differ in the last bit): still equal.
        for (const char* text : {"0.005", "0.009", "0.013", "1.001", "5.999", "-0.013"}) {
            // The limit is the same digits in the base unit, e.g. "1.001" in kΩ gives "1.001e3",
            // so the reading must compare equal to it at both ends and be Inside.
            const double limit =
                QStringLiteral("%1e%2").arg(QLatin1String(text)).arg(expected.exponent).toDouble();
            const auto reading = makeReading(item, QLatin1String(text));
            QCOMPARE(LimitCheck(limit, limit).check(Reading::fromRecord(*reading, 0)),
                     Verdict::Inside);
        }
        // A reading one digit in the last place either side of 1.234, and limits a tenth of that
        // digit either side of it, all in the base unit.
        const double limit = QStringLiteral("1.234e%1").arg(expected.exponent).toDouble();
        const double above = QStringLiteral("1.2341e%1").arg(expected.exponent).toDouble();
        const double below = QStringLiteral("1.2339e%1").arg(expected.exponent).toDouble();
        const auto at = makeReading(item, QStringLiteral("1.234"));
        const auto higher = makeReading(item, QStringLiteral("1.235"));
        const auto lower = makeReading(item, QStringLiteral("1.233"));

        // Equal to both limits is Inside; 1.235 against an upper of 1.234 is Above; 1.233 against
        // a lower of 1.234 is Below.
        QCOMPARE(LimitCheck(limit, limit).check(Reading::fromRecord(*at, 0)), Verdict::Inside);
        QCOMPARE(LimitCheck(Limit(), limit).check(Reading::fromRecord(*higher, 0)), Verdict::Above);
        QCOMPARE(LimitCheck(limit, Limit()).check(Reading::fromRecord(*lower, 0)), Verdict::Below);
        // Limits a hair off the reading: a lower of 1.2341 makes 1.234 Below, an upper of 1.2339
        // makes it Above, and both together hold it Inside.
        QCOMPARE(LimitCheck(above, Limit()).check(Reading::fromRecord(*at, 0)), Verdict::Below);
        QCOMPARE(LimitCheck(Limit(), below).check(Reading::fromRecord(*at, 0)), Verdict::Above);
        QCOMPARE(LimitCheck(below, above).check(Reading::fromRecord(*at, 0)), Verdict::Inside);
    }

    void otherSpellings_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("exponent");
        QTest::addColumn<QString>("symbol");
        // Both the micro sign U+00B5 and the Greek mu U+03BC mean 10^-6; the ohm sign and the
        // degree spellings are returned under the table's symbols, not as typed.
        QTest::newRow("micro sign") << QStringLiteral("\u00B5F") << true << -6 << "F";
        QTest::newRow("greek mu") << QStringLiteral("\u03BCA") << true << -6 << "A";
        QTest::newRow("pico") << "pF" << true << -12 << "F";
        QTest::newRow("giga ohm sign") << QStringLiteral("G\u2126") << true << 9 << Ohm;
        QTest::newRow("ohm sign alone") << QStringLiteral("\u2126") << true << 0 << Ohm;
        QTest::newRow("degree C") << QStringLiteral("\u00B0C") << true << 0
                                  << QStringLiteral("\u2103");
        QTest::newRow("degree F") << QStringLiteral(" \u00B0F") << true << 0
                                  << QStringLiteral("\u2109");
        QTest::newRow("hFE as beta")
            << QStringLiteral("\u03B2") << true << 0 << QStringLiteral("\u03B2");
        // An empty text is a known unit with exponent 0 and no symbol, like the table's lone
        // space.
        QTest::newRow("empty") << "" << true << 0 << "";
        QTest::newRow("unknown prefix") << "xV" << false << 0 << "";
        QTest::newRow("prefix alone") << "m" << false << 0 << "";
        // Rejected: a prefix with no unit, two prefixes, a prefix on %, β or ℃, and units the
        // table never uses.
        QTest::newRow("two prefixes") << "kMV" << false << 0 << "";
        QTest::newRow("no prefix on percent") << "m%" << false << 0 << "";
        QTest::newRow("no prefix on beta") << QStringLiteral("k\u03B2") << false << 0 << "";
        QTest::newRow("no prefix on degrees") << QStringLiteral("m\u2103") << false << 0 << "";
        QTest::newRow("unit of another meter") << "dB" << false << 0 << "";
    }

    void otherSpellings()
    {
        QFETCH(QString, unit);
        QFETCH(bool, known);
        QFETCH(int, exponent);
        QFETCH(QString, symbol);
        const std::optional<UnitScale> scale = UnitScale::parse(unit);
        QCOMPARE(scale.has_value(), known);
        // For unknown spellings the exponent and symbol columns are filler and are not checked.
        if (!known)
            return;
        QCOMPARE(scale->exponent(), exponent);
        QCOMPARE(scale->symbol(), symbol);
    }

    // A limit of 1.5 V against readings taken in the millivolt and volt ranges.
    void acrossRanges_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Limit>("lower");
        QTest::addColumn<Limit>("upper");
        QTest::addColumn<int>("verdict");
        const Limit none;
        QTest::newRow("1600 mV above 1.5 V") << "mV"
                                             << "1600" << none << Limit(1.5) << int(Verdict::Above);
        QTest::newRow("1500.0 mV at 1.5 V")
            << "mV"
            << "1500.0" << Limit(1.5) << Limit(1.5) << int(Verdict::Inside);
        QTest::newRow("1499.9 mV below 1.5 V")
            << "mV"
            << "1499.9" << Limit(1.5) << none << int(Verdict::Below);
        // With only a lower limit there is no Above: 1600 mV is over 1.5 V yet Inside.
        QTest::newRow("1600 mV not below 1.5 V")
            << "mV"
            << "1600" << Limit(1.5) << none << int(Verdict::Inside);
        QTest::newRow("1.500 V at 1500 mV worth")
            << " V"
            << "1.500" << none << Limit(1.5) << int(Verdict::Inside);
        QTest::newRow("-1500 mV at -1.5 V")
            << "mV"
            << "-1500" << Limit(-1.5) << none << int(Verdict::Inside);
        QTest::newRow("-1500.1 mV below -1.5 V")
            << "mV"
            << "-1500.1" << Limit(-1.5) << none << int(Verdict::Below);
        // The text may carry a leading space; 0.3 kHz scales to exactly the 300 Hz limit and is
        // Inside.
        QTest::newRow("0.3 kHz at 300 Hz")
            << "kHz"
            << " 0.3" << none << Limit(300.0) << int(Verdict::Inside);
        QTest::newRow("4.7 uF at 4.7e-6")
            << "uF"
            << "4.700" << Limit(4.7e-6) << Limit(4.7e-6) << int(Verdict::Inside);
        // "-0.000" is zero, so it is not below a lower limit of 0.
        QTest::newRow("-0.000 at lower 0")
            << " V"
            << "-0.000" << Limit(0.0) << none << int(Verdict::Inside);
        QTest::newRow("0.001 above upper 0")
            << " V"
            << "0.001" << none << Limit(0.0) << int(Verdict::Above);
        QTest::newRow("no limits") << " V"
                                   << "999" << none << none << int(Verdict::Inside);
        // With lower 3 above upper 1, a reading of 2 breaks both, and the verdict is Below: the
        // lower limit is reported first.
        QTest::newRow("crossed limits") << " V"
                                        << "2" << Limit(3.0) << Limit(1.0) << int(Verdict::Below);
    }

    void acrossRanges()
    {
        QFETCH(QString, unit);
        QFETCH(QString, text);
        QFETCH(Limit, lower);
        QFETCH(Limit, upper);
        QFETCH(int, verdict);
        const RangeItem item = row(unit, 600);
        const auto reading = makeReading(item, text);
        const LimitCheck limits(lower, upper);
        // isOutside is true just for Below and Above; Inside and Unknown are not outside.
        QCOMPARE(int(limits.check(Reading::fromRecord(*reading, 0))), verdict);
        QCOMPARE(limits.isOutside(Reading::fromRecord(*reading, 0)),
                 verdict == int(Verdict::Below) || verdict == int(Verdict::Above));
    }

    // An overload is beyond the range's full scale: outside only when that is surely so.
    void readingsWithoutNumber_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("range");
        QTest::addColumn<uint>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Limit>("lower");
        QTest::addColumn<Limit>("upper");
        QTest::addColumn<int>("verdict");
        const Limit none;
        // In the " V" row with range 6 an overload is above 6 V, so it is surely above an upper of
        // 5; in the mV row with range 600 it is above 0.6 V and so above 0.5 V.
        QTest::newRow("OL above an upper limit under full scale")
            << " V" << 6 << Ol << " OL " << none << Limit(5.0) << int(Verdict::Above);
        QTest::newRow("OL in mV above 0.5 V")
            << "mV" << 600 << Ol << " O.L " << none << Limit(0.5) << int(Verdict::Above);
        // An upper at or past full scale may still lie above the unknown value, so the verdict is
        // Unknown.
        QTest::newRow("OL with upper at full scale")
            << " V" << 6 << Ol << " OL " << none << Limit(6.0) << int(Verdict::Unknown);
        QTest::newRow("OL with upper past full scale")
            << " V" << 6 << Ol << " OL " << none << Limit(100.0) << int(Verdict::Unknown);
        // A positive overload against a lower limit alone gives Unknown, not Inside.
        QTest::newRow("OL with a lower limit only")
            << " V" << 6 << Ol << " OL " << Limit(1.0) << none << int(Verdict::Unknown);
        // A negative overload lies below -6 V: surely under a lower of -5, but not surely under an
        // upper of -7.
        QTest::newRow("negative OL below a lower limit")
            << " V" << 6 << (Ol | Negative) << "- OL " << Limit(-5.0) << none
            << int(Verdict::Below);
        QTest::newRow("negative OL and an upper limit")
            << " V" << 6 << (Ol | Negative) << "- OL " << none << Limit(-7.0)
            << int(Verdict::Unknown);
        // Err, a text that parses as no number, and a unit the scale does not know all give
        // Unknown whatever the limits.
        QTest::newRow("Err") << " V" << 6 << Err << "Err" << Limit(1.0) << Limit(2.0)
                             << int(Verdict::Unknown);
        QTest::newRow("text that is no number")
            << " V" << 6 << 0u << "----" << Limit(1.0) << Limit(2.0) << int(Verdict::Unknown);
        QTest::newRow("unit outside the table")
            << "dB" << 6 << 0u << "3.0" << Limit(1.0) << Limit(2.0) << int(Verdict::Unknown);
    }

    void readingsWithoutNumber()
    {
        QFETCH(QString, unit);
        QFETCH(int, range);
        QFETCH(uint, status);
        QFETCH(QString, text);
        QFETCH(Limit, lower);
        QFETCH(Limit, upper);
        QFETCH(int, verdict);
        const RangeItem item = row(unit, range);
        const auto reading = makeReading(item, text, status);
        QCOMPARE(int(LimitCheck(lower, upper).check(Reading::fromRecord(*reading, 0))), verdict);
    }

    void readingWithoutRow()
    {
        // A reading with no row set has no unit to scale by, so even "5" against 1 to 2 is Unknown
        // and not outside.
        DmmData reading(QByteArray{});
        reading.setValueText(QStringLiteral("5"));
        QCOMPARE(LimitCheck(1.0, 2.0).check(Reading::fromRecord(reading, 0)), Verdict::Unknown);
        QVERIFY(!LimitCheck(1.0, 2.0).isOutside(Reading::fromRecord(reading, 0)));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Limit>("limit");
        // Settings text is trimmed; blank, non-numeric, infinite and NaN texts all become an unset
        // limit, so only finite numbers become limits.
        QTest::newRow("empty is unset") << "" << Limit();
        QTest::newRow("blank is unset") << "  " << Limit();
        QTest::newRow("number") << " 1.5 " << Limit(1.5);
        QTest::newRow("exponent") << "-4.7e-06" << Limit(-4.7e-6);
        QTest::newRow("words") << "abc" << Limit();
        QTest::newRow("infinity") << "inf" << Limit();
        QTest::newRow("nan") << "nan" << Limit();
    }

    void settings()
    {
        QFETCH(QString, text);
        QFETCH(Limit, limit);
        QCOMPARE(LimitCheck::fromSetting(text), limit);
    }

    void settingsRoundTrip()
    {
        // 0.1 + 0.2 is not the double 0.3, so toSetting must write enough digits for fromSetting
        // to return the same double; QCOMPARE on the optional compares exactly.
        const double values[] = {0.1 + 0.2, -1e-12, 6.02e23, 0.0, 1.5};
        for (double value : values)
            QCOMPARE(LimitCheck::fromSetting(LimitCheck::toSetting(value)), Limit(value));
        // An unset or infinite limit is written as an empty text, which reads back as unset.
        QVERIFY(LimitCheck::toSetting(std::nullopt).isEmpty());
        QVERIFY(LimitCheck::toSetting(std::numeric_limits<double>::infinity()).isEmpty());
    }

    void limitsThatAreNoNumbersAreUnset()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // NaN and infinity given to the constructor leave the limits unset and equal to a default
        // LimitCheck.
        const LimitCheck limits(nan, std::numeric_limits<double>::infinity());
        QVERIFY(!limits.isSet());
        QVERIFY(limits == LimitCheck());
        // Equality depends on which side a value sits: a lower of 1 is not an upper of 1.
        QVERIFY(LimitCheck(1.0, Limit()) != LimitCheck(Limit(), 1.0));
    }
};

QTEST_GUILESS_MAIN(TstLimitCheck)
#include "tst_limitcheck.moc"

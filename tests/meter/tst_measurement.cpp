// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "lx5310.h"
#include "meterframes.h"
#include "rangeitem.h"
#include "streamdev.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QTimerEvent>

using namespace meterframes;

namespace {
// What the sample timer does on a tick.
void tick(LX5310& meter)
{
    QTimerEvent event(12345);
    QCoreApplication::sendEvent(&meter, &event);
}

using Status = std::array<uint8_t, 5>;
} // namespace

Q_DECLARE_METATYPE(Status)

class TstMeasurement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Each row pairs a function code and an ASCII range code with the table entry expected for
    // them. A space stands where a unit has no prefix, so 600 mV is "mV" and 750 V is " V". For
    // example, code 8 with range '5' is "Res" at 60 MΩ.
    void tableRows_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<char>("rangeCode");
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("unit");

        QTest::newRow("AC 600 mV") << 0 << '0' << "AC" << 600 << "mV";
        QTest::newRow("AC 750 V") << 0 << '4' << "AC" << 750 << " V";
        QTest::newRow("DC 1000 V") << 1 << '4' << "DC" << 1000 << " V";
        QTest::newRow("ACuA 6000") << 2 << '1' << "ACuA" << 6000 << "uA";
        QTest::newRow("DCmA 600") << 6 << '1' << "DCmA" << 600 << "mA";
        QTest::newRow("DCA 20") << 7 << '0' << "DCA" << 20 << " A";
        QTest::newRow("Res 600 ohm") << 8 << '0' << "Res" << 600 << QStringLiteral(" \u03A9");
        QTest::newRow("Res 60 Mohm") << 8 << '5' << "Res" << 60 << QStringLiteral("M\u03A9");
        QTest::newRow("Short") << 9 << '0' << "Short-Test" << 600 << QStringLiteral(" \u03A9");
        QTest::newRow("Diode") << 10 << '0' << "Diode" << 6 << " V";
        QTest::newRow("Inductor 100 H") << 11 << '6' << "Inductor" << 100 << " H";
        // The quality rows carry a unit of a single space, since they have no dimension.
        QTest::newRow("Inductor-Q") << 12 << '3' << "Inductor-Q" << 600 << " ";
        QTest::newRow("Inductor-R 60 ohm")
            << 13 << '0' << "Inductor-R" << 60 << QStringLiteral(" \u03A9");
        QTest::newRow("Cap 6 nF") << 14 << '0' << "Cap" << 6 << "nF";
        QTest::newRow("Cap 6 mF") << 14 << '6' << "Cap" << 6 << "mF";
        QTest::newRow("Cap-D") << 15 << '6' << "Cap-D" << 6 << " ";
        QTest::newRow("Cap-R 6 Mohm") << 16 << '5' << "Cap-R" << 6 << QStringLiteral("M\u03A9");
        QTest::newRow("hFE") << 17 << '0' << "hFE" << 1000 << QStringLiteral(" \u03B2");
        QTest::newRow("SCR") << 18 << '0' << "SCR" << 6 << " V";
        QTest::newRow("Temp(C)") << 19 << '0' << "Temp(C)" << 1000 << QStringLiteral(" \u2103");
        QTest::newRow("Temp(F)") << 20 << '0' << "Temp(F)" << 1832 << QStringLiteral(" \u2109");
        QTest::newRow("Freq 600 Hz") << 21 << '0' << "Freq" << 600 << " Hz";
        QTest::newRow("Freq 20 MHz") << 21 << '5' << "Freq" << 20 << "MHz";
        QTest::newRow("Duty 95") << 22 << '0' << "Duty Cycle" << 95 << " %";
        QTest::newRow("Duty 80") << 22 << '2' << "Duty Cycle" << 80 << " %";
    }

    // Looked up directly and reached through a frame on the wire.
    void tableRows()
    {
        QFETCH(int, code);
        QFETCH(char, rangeCode);
        QFETCH(QString, function);
        QFETCH(int, range);
        QFETCH(QString, unit);

        StreamDev dev;
        LX5310 meter(&dev);
        RangeItem* item = nullptr;
        // findItem reports success through its return value and hands the row back through the
        // pointer reference.
        QVERIFY(meter.findItem(uint8_t(code), uint8_t(rangeCode), item));
        QVERIFY(item);
        QCOMPARE(int(item->code), code);
        QCOMPARE(char(item->rangeCode), rangeCode);
        QCOMPARE(item->function, function);
        QCOMPARE(item->range, range);
        QCOMPARE(item->unit, unit);

        // Records is created before the frame is fed, so it receives the record that the frame
        // produces.
        Records records(meter);
        dev.feed(measurement(uint8_t(code), rangeCode, " 1.234"));
        QCOMPARE(records.size(), 1);
        // Comparing pointers checks that a decoded record refers to the very row findItem returns,
        // not to an equal copy.
        QCOMPARE(records.last().item(), item);
    }

    // Each pair misses the table for a different reason: a range code one past the last of its
    // function (ACA has only '0', AC '0' to '4', Duty '0' to '2'), a function code above 22, the
    // raw byte 1 instead of an ASCII digit, or '7', above the highest range code '6'.
    void pairsWithoutRow_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rangeCode");
        QTest::newRow("ACA has one range") << 4 << int('1');
        QTest::newRow("AC has five") << 0 << int('5');
        QTest::newRow("Duty has three") << 22 << int('3');
        QTest::newRow("code 23") << 23 << int('0');
        QTest::newRow("code 0xFF") << 0xFF << int('0');
        QTest::newRow("plain number range") << 1 << 1;
        QTest::newRow("range '7'") << 11 << int('7');
    }

    // No row: no record, but the sample gate has been used up.
    void pairsWithoutRow()
    {
        QFETCH(int, code);
        QFETCH(int, rangeCode);
        StreamDev dev;
        LX5310 meter(&dev);
        // Any recognisable non-null value works as a sentinel here. The comparison below then
        // shows that a failed lookup leaves the out-parameter alone.
        RangeItem* item = reinterpret_cast<RangeItem*>(&meter);
        QVERIFY(!meter.findItem(uint8_t(code), uint8_t(rangeCode), item));
        QCOMPARE(item, reinterpret_cast<RangeItem*>(&meter)); // untouched
        Records records(meter);
        // A valid dc() frame follows the unknown pair at once. Neither makes a record, because the
        // unmatched measurement still used up the gate.
        dev.feed(measurement(uint8_t(code), char(rangeCode), " 1.234") + dc());
        QCOMPARE(records.size(), 0);
        // The tick reopens the gate, so the next dc() frame becomes the single record.
        tick(meter);
        dev.feed(dc());
        QCOMPARE(records.size(), 1);
    }

    // Every function with all its ranges, as the meter defines them: range code '0' upwards,
    // "full scale|unit" each, and no row after the last one.
    void everyRow_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("ranges");
        const QString ohm = QStringLiteral("\u03A9");
        const QStringList volts{"600|mV", "6| V", "60| V", "600| V"};
        const QStringList microAmps{"600|uA", "6000|uA"};
        const QStringList milliAmps{"60|mA", "600|mA"};
        const QStringList lcrResistance{"60| " + ohm, "600| " + ohm, "6|k" + ohm,
                                        "60|k" + ohm, "600|k" + ohm, "6|M" + ohm};
        const QStringList inductance{"600|uH", "6|mH",  "60|mH", "600|mH",
                                     "6| H",   "60| H", "100| H"};
        const QStringList capacitance{"6|nF", "60|nF", "600|nF", "6|uF", "60|uF", "600|uF", "6|mF"};
        // Keeps each range's full-scale number and replaces the unit by a single space. For
        // example, "600|uH" becomes "600| ", matching the Inductor-Q and Cap-D rows, which have no
        // unit.
        auto dimensionless = [](const QStringList& ranges) {
            QStringList list;
            for (const QString& r : ranges)
                list << r.section('|', 0, 0) + "| ";
            return list;
        };
        // A row's position in this array is its function code, so inserting or moving an entry
        // shifts every code after it. The range counts add up to 81, the total that tableShape
        // expects.
        const struct
        {
            const char* function;
            QStringList ranges;
        } table[] = {
            {"AC", volts + QStringList{"750| V"}},
            {"DC", volts + QStringList{"1000| V"}},
            {"ACuA", microAmps},
            {"ACmA", milliAmps},
            {"ACA", {"20| A"}},
            {"DCuA", microAmps},
            {"DCmA", milliAmps},
            {"DCA", {"20| A"}},
            {"Res",
             {"600| " + ohm, "6|k" + ohm, "60|k" + ohm, "600|k" + ohm, "6|M" + ohm, "60|M" + ohm}},
            {"Short-Test", {"600| " + ohm}},
            {"Diode", {"6| V"}},
            {"Inductor", inductance},
            {"Inductor-Q", dimensionless(inductance)},
            {"Inductor-R", lcrResistance},
            {"Cap", capacitance},
            {"Cap-D", dimensionless(capacitance)},
            {"Cap-R", lcrResistance},
            {"hFE", {"1000| \u03B2"}},
            {"SCR", {"6| V"}},
            {"Temp(C)", {"1000| \u2103"}},
            {"Temp(F)", {"1832| \u2109"}},
            {"Freq", {"600| Hz", "6|kHz", "60|kHz", "600|kHz", "6|MHz", "20|MHz"}},
            {"Duty Cycle", {"95| %", "90| %", "80| %"}},
        };
        int code = 0;
        for (const auto& row : table) {
            // The row name joins code and function, such as "8 Res", so a failure names both.
            QTest::addRow("%d %s", code, row.function)
                << code << QString::fromLatin1(row.function) << row.ranges;
            ++code;
        }
    }

    void everyRow()
    {
        QFETCH(int, code);
        QFETCH(QString, function);
        QFETCH(QStringList, ranges);
        // Table lookups need no device, so the meter is built without one.
        LX5310 meter(nullptr);
        for (int i = 0; i < ranges.size(); ++i) {
            RangeItem* item = nullptr;
            // '0' + i turns the list index into the ASCII range code. On failure, the message
            // shows the expected "range|unit" text.
            QVERIFY2(meter.findItem(uint8_t(code), uint8_t('0' + i), item), qPrintable(ranges[i]));
            QCOMPARE(item->function, function);
            QCOMPARE(item->range, ranges[i].section('|', 0, 0).toInt());
            // section('|', 1) returns everything after the first bar, which is the unit with its
            // prefix or leading space.
            QCOMPARE(item->unit, ranges[i].section('|', 1));
        }
        RangeItem* beyond = nullptr;
        // The range code right after the last listed one must miss, proving the function has no
        // extra ranges.
        QVERIFY(!meter.findItem(uint8_t(code), uint8_t('0' + ranges.size()), beyond));
    }

    void tableShape()
    {
        LX5310 meter(nullptr);
        const QList<RangeItem*>& rows = meter.rows();
        QCOMPARE(rows.size(), 81);
        QSet<int> pairs;
        int previous = -1;
        for (const RangeItem* row : rows) {
            // Range codes fit in one byte, so code * 256 + rangeCode orders rows by code first and
            // range code second. For example, code 1 with '0' (48) gives 304. Strictly rising keys
            // rule out a repeated pair.
            const int key = row->code * 256 + row->rangeCode;
            QVERIFY(key > previous); // ascending code, then range code: no pair twice
            previous = key;
            pairs.insert(key);
            QVERIFY(row->rangeCode >= '0' && row->rangeCode <= '6');
            QVERIFY(row->code <= 22);
            QVERIFY(row->range > 0);
            QVERIFY(!row->unit.isEmpty());
            RangeItem* found = nullptr;
            // Looking up a row's own pair must return that same object, not an equal one.
            QVERIFY(meter.findItem(row->code, row->rangeCode, found));
            QCOMPARE(found, row);
        }
        // Counting distinct keys confirms the 81 pairs are unique, independently of the ordering
        // check.
        QCOMPARE(pairs.size(), 81);
        QCOMPARE(rows.first()->function, QStringLiteral("AC"));
        QCOMPARE(rows.last()->function, QStringLiteral("Duty Cycle"));
    }

    void statusNibbles_data()
    {
        // The bytes are a measurement frame's five status bytes, named 14 to 18 in the row names.
        // The expected status keeps only each byte's low nibble: byte 14 goes in bits 16-19, down
        // to byte 18 in bits 0-3. So byte 14 = 0x0D gives 0xD0000, and 0xFF everywhere gives
        // 0xFFFFF.
        QTest::addColumn<Status>("bytes");
        QTest::addColumn<uint>("status");
        QTest::addColumn<QString>("flags");

        QTest::newRow("none") << Status{} << 0u << "";
        QTest::newRow("14=0D hold ol minus")
            << Status{0x0D, 0, 0, 0, 0} << 0xD0000u << "hold ol neg";
        QTest::newRow("14=02 hv") << Status{0x02, 0, 0, 0, 0} << 0x20000u << "hv";
        QTest::newRow("15=F0 high nibble ignored") << Status{0, 0xF0, 0, 0, 0} << 0u << "";
        QTest::newRow("15=07 rel manual err")
            << Status{0, 0x07, 0, 0, 0} << 0x7000u << "rel manual err";
        QTest::newRow("15=08 unused bit kept") << Status{0, 0x08, 0, 0, 0} << 0x8000u << "";
        QTest::newRow("16=03 min max") << Status{0, 0, 0x03, 0, 0} << 0x300u << "min max";
        QTest::newRow("16=0C dot 3") << Status{0, 0, 0x0C, 0, 0} << 0xC00u << "dot3";
        // 0x06 sets bit 2, read as sel, and the value 2 in bits 0-1, read as test frequency 2.
        // With 0xFF the low bits give frequency 3.
        QTest::newRow("17=06 sel 10 kHz") << Status{0, 0, 0, 0x06, 0} << 0x60u << "sel freq2";
        QTest::newRow("17=01 1 kHz pal") << Status{0, 0, 0, 0x01, 0} << 0x10u << "freq1";
        QTest::newRow("18=03 diode flags") << Status{0, 0, 0, 0, 0x03} << 0x3u << "d1 d2";
        QTest::newRow("18=F2 diode 2") << Status{0, 0, 0, 0, 0xF2} << 0x2u << "d2";
        QTest::newRow("all FF") << Status{0xFF, 0xFF, 0xFF, 0xFF, 0xFF} << 0xFFFFFu
                                << "hold hv ol neg rel manual err min max dot3 sel freq3 d1 d2";
    }

    void statusNibbles()
    {
        QFETCH(Status, bytes);
        QFETCH(uint, status);
        QFETCH(QString, flags);
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        // Code 14 with range '2' is a valid capacitance row, so every run yields one record and
        // only the status bytes vary.
        dev.feed(measurement(14, '2', "123.45", bytes));
        QCOMPARE(records.size(), 1);
        const DmmData& d = records.last();
        QCOMPARE(d.status(), status);
        // SkipEmptyParts makes the empty flag string mean that no flag is set.
        const QStringList expected = flags.split(' ', Qt::SkipEmptyParts);
        QCOMPARE(d.isHold(), expected.contains("hold"));
        QCOMPARE(d.isHV(), expected.contains("hv"));
        QCOMPARE(d.isOL(), expected.contains("ol"));
        QCOMPARE(d.isNegative(), expected.contains("neg"));
        QCOMPARE(d.isRel(), expected.contains("rel"));
        QCOMPARE(d.isManualRange(), expected.contains("manual"));
        QCOMPARE(d.isErr(), expected.contains("err"));
        QCOMPARE(d.isMin(), expected.contains("min"));
        QCOMPARE(d.isMax(), expected.contains("max"));
        QCOMPARE(d.olDotPos(), expected.contains("dot3") ? 3 : 0);
        QCOMPARE(d.isSel(), expected.contains("sel"));
        QCOMPARE(d.testFrequency(), expected.contains("freq3")   ? 3
                                    : expected.contains("freq2") ? 2
                                    : expected.contains("freq1") ? 1
                                                                 : 0);
        QCOMPARE(d.diodeFlag1(), expected.contains("d1"));
        QCOMPARE(d.diodeFlag2(), expected.contains("d2"));
    }

    // The expected text keeps the minus sign and puts the point by dot position: " OL. " for 1, "
    // O.L " for 2, " .OL " for 3. Diode and SCR show no point at all. The value is the range's
    // full scale with the reading's sign; for example, Res range '4' (6 MΩ), negative, gives -6.0.
    void overloadText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<char>("rangeCode");
        QTest::addColumn<int>("dot");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");

        QTest::newRow("DC no dot") << 1 << '0' << 0 << false << " OL " << 600.0;
        QTest::newRow("DC dot 1") << 1 << '1' << 1 << false << " OL. " << 6.0;
        QTest::newRow("DC dot 2 minus") << 1 << '2' << 2 << true << "- O.L " << -60.0;
        QTest::newRow("DC dot 3") << 1 << '3' << 3 << false << " .OL " << 600.0;
        QTest::newRow("Res dot 3 minus") << 8 << '4' << 3 << true << "- .OL " << -6.0;
        QTest::newRow("Diode dot 2: no point") << 10 << '0' << 2 << false << " OL " << 6.0;
        QTest::newRow("SCR dot 1 minus: no point") << 18 << '0' << 1 << true << "- OL " << -6.0;
        QTest::newRow("Temp(F)") << 20 << '0' << 0 << false << " OL " << 1832.0;
        QTest::newRow("Duty 90 dot 1") << 22 << '1' << 1 << false << " OL. " << 90.0;
    }

    void overloadText()
    {
        QFETCH(int, code);
        QFETCH(char, rangeCode);
        QFETCH(int, dot);
        QFETCH(bool, negative);
        QFETCH(QString, text);
        QFETCH(double, value);
        // Byte 14 gets 0x04, the overload flag, plus 0x08 when negative. The dot position goes
        // into bits 2-3 of byte 16, as in the "16=0C dot 3" status row.
        const Status status{uint8_t(0x04 | (negative ? 0x08 : 0)), 0, uint8_t(dot << 2), 0, 0};
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        // The digits " 1.234" are replaced entirely; the overload text and value come from the
        // status and the row.
        dev.feed(measurement(uint8_t(code), rangeCode, " 1.234", status));
        QCOMPARE(records.size(), 1);
        QVERIFY(records.last().isOL());
        QCOMPARE(records.last().valueText(), text);
        QCOMPARE(records.last().value(), value);
    }

    void errorWins()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        // Overload and minus in byte 14, error in byte 15 and dot position 2 in byte 16 are all
        // set. The error flag decides: the text is "Err" and the value is 0.
        dev.feed(measurement(1, '1', " 1.234", {0x0C, 0x04, 0x08, 0, 0}));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.last().valueText(), QStringLiteral("Err"));
        QCOMPARE(records.last().value(), 0.0);
    }

    // Six raw display characters per row. A leading plus is stripped, a zero byte ends the text,
    // and undecodable UTF-8 becomes U+FFFD. Text that does not parse gives value 0 but is still
    // shown. A space after the minus still parses: "- 12.5" gives -12.5.
    void valueText_data()
    {
        QTest::addColumn<QByteArray>("chars");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << QByteArray(" 1.234") << " 1.234" << 1.234;
        QTest::newRow("plus stripped") << QByteArray("+1.234") << "1.234" << 1.234;
        QTest::newRow("minus") << QByteArray("-0.056") << "-0.056" << -0.056;
        QTest::newRow("inner space") << QByteArray("- 12.5") << "- 12.5" << -12.5;
        QTest::newRow("zero byte ends") << QByteArray("12\0xyz", 6) << "12" << 12.0;
        QTest::newRow("all zero") << QByteArray(6, '\0') << "" << 0.0;
        QTest::newRow("no number") << QByteArray("--.--.") << "--.--." << 0.0;
        QTest::newRow("utf-8 micro") << QByteArray("1\xC2\xB5"
                                                   "234")
                                     << QStringLiteral("1\u00B5234") << 0.0;
        QTest::newRow("bad utf-8") << QByteArray("\xFF\xFE"
                                                 "1234")
                                   << QStringLiteral("\uFFFD\uFFFD1234") << 0.0;
    }

    void valueText()
    {
        QFETCH(QByteArray, chars);
        QFETCH(QString, text);
        QFETCH(double, value);
        // Every row must supply exactly six characters, the count the copy into raw assumes.
        QCOMPARE(chars.size(), 6);
        // Zero-initialised, so raw ends with a terminating zero after the six copied bytes.
        char raw[7] = {};
        std::copy(chars.begin(), chars.end(), raw);
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        // Code 21 with range '2' is a valid frequency row (60 kHz).
        const QByteArray f = measurement(21, '2', raw);
        // Timestamps taken on both sides of feed bound the record's time, which must therefore be
        // set while the frame is handled.
        const QDateTime before = QDateTime::currentDateTime();
        dev.feed(f);
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(records.size(), 1);
        const DmmData& d = records.last();
        QCOMPARE(d.valueText(), text);
        QCOMPARE(d.value(), value);
        QCOMPARE(d.frame(), f);
        QVERIFY(d.time() >= before && d.time() <= after);
        QCOMPARE(d.time().timeSpec(), Qt::LocalTime);
        // The record is expected to carry no QObject parent.
        QVERIFY(!d.parent());
    }

    void sampleGate_data()
    {
        // Events: 0 / 1 a measurement with that gate bit, T a timer tick.
        // Expected: for each measurement, whether it became a record.
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("records");
        QTest::newRow("first always passes") << "0 0 0"
                                             << "100";
        QTest::newRow("one per tick") << "0 0 T 0 0 T T 0"
                                      << "10101";
        // Trace: the first frame passes because the gate starts open. The second has the bit set
        // while the last passed frame had it clear, so it passes. The third and fifth are blocked
        // because the last passed frame already had it set. The fourth is blocked because no tick
        // came.
        QTest::newRow("bit set after clear opens") << "0 1 1 0 1"
                                                   << "11000";
        QTest::newRow("bit stays set: closed") << "1 1 1"
                                               << "100";
        QTest::newRow("reopens after a clear one passed") << "1 T 0 1 1"
                                                          << "1110";
        // Blocked frames do not change which frame counts as the last one passed. The fourth frame
        // is clear but blocked, so the fifth, which is set, is compared with the third, also set,
        // and stays blocked.
        QTest::newRow("failed frames do not count") << "0 0 1 0 1"
                                                    << "10100";
    }

    // At most one record per tick, plus one whenever byte 8's bit 0 is set while it was clear in
    // the last measurement that passed.
    void sampleGate()
    {
        QFETCH(QString, events);
        QFETCH(QString, records);
        StreamDev dev;
        LX5310 meter(&dev);
        Records made(meter);
        QString result;
        // Each measurement appends one character and ticks add none, so the result has one
        // character per measurement.
        for (const QString& event : events.split(' ')) {
            if (event == "T") {
                tick(meter);
                continue;
            }
            const int before = made.size();
            // dc() is given this event's gate bit.
            dev.feed(dc(event == "1"));
            result += made.size() > before ? '1' : '0';
        }
        QCOMPARE(result, records);
    }

    // Frames too short to hold the status are no readings: dropped before the gate.
    void shortMeasurementDropped_data()
    {
        QTest::addColumn<int>("payload");
        for (int n : {0, 1, 4, 10, 14})
            QTest::addRow("%d payload bytes", n) << n;
    }

    void shortMeasurementDropped()
    {
        QFETCH(int, payload);
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        // 0x11 is filler. With two or more bytes, the first two name a valid pair (DC range '1'),
        // so only the length decides the drop.
        QByteArray bytes(payload, '\x11');
        if (payload >= 2)
            bytes[0] = 1, bytes[1] = '1';
        // Wrapped as type 0x02, the one type that otherTypesIgnored leaves out of its list.
        dev.feed(frame(0x02, bytes));
        QCOMPARE(records.size(), 0);
        dev.feed(dc()); // the gate is still open
        QCOMPARE(records.size(), 1);

        // Handed over directly, even a frame shorter than its header is safe.
        for (int size = 0; size < 21; ++size) {
            // Takes the first size bytes of a valid frame, from empty up to 20 bytes. None of them
            // may produce a record or crash.
            QByteArray raw = dc().left(size);
            meter.handleFrame(raw);
        }
        QCOMPARE(records.size(), 1);
    }

    void longerMeasurementDecoded()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        // Code 3 with range '1' is ACmA 600 mA. The trailing space in "123.4 " still parses, and
        // the lengthened frame must be decoded and kept whole as the record's frame.
        const QByteArray f = measurement(3, '1', "123.4 ", {0x01, 0, 0, 0, 0}, 40);
        dev.feed(f);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.last().value(), 123.4);
        QVERIFY(records.last().isHold());
        QCOMPARE(records.last().frame(), f);
    }

    void otherTypesIgnored()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        Records records(meter);
        int ids = 0;
        connect(&meter, &LX5310::sigDeviceID, this, [&] { ++ids; });
        // Reuses bytes 4 to 20 of a valid measurement frame as the body under each other type
        // byte.
        QByteArray body = dc().mid(4, 17);
        for (int type : {0x01, 0x03, 0x20, 0x46, 0x5A, 0xFF})
            dev.feed(frame(uint8_t(type), body));
        QCOMPARE(records.size(), 0);
        QCOMPARE(ids, 0);
        // No frame of these types may make the meter write anything to the device.
        QVERIFY(dev.writes.isEmpty());
    }

    // A record needs a receiver to own it; without one none is made (it would only leak).
    void noReceiverNoRecord()
    {
        StreamDev dev;
        LX5310 meter(&dev);
        // Fed while nothing receives records, so no record can be counted from it.
        dev.feed(dc());
        Records records(meter);
        // The tick reopens the gate whether or not the first frame used it, so the next frame must
        // become a record once a receiver exists.
        tick(meter);
        dev.feed(dc());
        QCOMPARE(records.size(), 1);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstMeasurement)
#include "tst_measurement.moc"

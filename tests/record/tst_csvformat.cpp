// SPDX-License-Identifier: MIT
// CSV fields and lines, and the journal's line of a reading against the table it mirrors.
#include "csvformat.h"
#include "dmmmodel.h"
#include "reading.h"
#include "recordfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace recordfixture;

class TstCsvFormat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A field is quoted only when it holds a comma, a quote, CR or LF, or begins or ends with
        // a space; quotes inside are doubled, so say "hi" becomes "say ""hi""".
        QTest::newRow("plain") << "DC"
                               << "DC";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("non-ASCII unit") << "kΩ"
                                        << "kΩ";
        QTest::newRow("comma") << "1,5"
                               << "\"1,5\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        QTest::newRow("overload keeps spaces") << " OL "
                                               << "\" OL \"";
        QTest::newRow("leading space unit") << " V"
                                            << "\" V\"";
        // A space inside the text alone does not cause quoting.
        QTest::newRow("inner space") << "1.2 3"
                                     << "1.2 3";
    }
    void field()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CsvFormat::field(text), expected);
    }

    void lineIsUtf8WithCrLf()
    {
        // Fields are joined by commas and the line ends in CR LF; the non-ASCII unit comes out as
        // UTF-8 bytes, and an empty list gives only CR LF.
        QCOMPARE(CsvFormat::line({"1", " ℃", "a,b"}),
                 QByteArray("1,\" \xE2\x84\x83\",\"a,b\"\r\n"));
        QCOMPARE(CsvFormat::line({}), QByteArray("\r\n"));
    }

    void isoDateTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        const QDate day(2024, 3, 9);
        // 5 * 3600 + 1800 = 19800 s is written as +05:30, and -12600 s as -03:30; milliseconds
        // always take three digits, as in .007 and .000.
        QTest::newRow("east, half hour")
            << QDateTime(day, QTime(14, 5, 9, 7), Qt::OffsetFromUTC, 5 * 3600 + 1800)
            << "2024-03-09T14:05:09.007+05:30";
        QTest::newRow("west") << QDateTime(day, QTime(0, 0, 0, 999), Qt::OffsetFromUTC, -12600)
                              << "2024-03-09T00:00:00.999-03:30";
        // UTC is written as +00:00, not Z.
        QTest::newRow("UTC") << QDateTime(day, QTime(23, 59, 59, 0), Qt::UTC)
                             << "2024-03-09T23:59:59.000+00:00";
        // An invalid time gives an empty field.
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void isoDateTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        QCOMPARE(CsvFormat::isoDateTime(time), expected);
    }

    // Local time: the offset written must be the one of that moment, and the text must read
    // back as the same instant.
    void isoDateTimeLocalReadsBack()
    {
        // The current local time, so the offset written is whatever applies at this moment.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime back =
            QDateTime::fromString(CsvFormat::isoDateTime(now), Qt::ISODateWithMs);
        QVERIFY(back.isValid());
        QCOMPARE(back.toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
        QCOMPARE(back.offsetFromUtc(), now.offsetFromUtc());
    }

    void numberReadsBack_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The shortest text that parses back to the same double: -60.0 has no decimal point, and
        // 0.1 + 0.2 needs 17 significant digits.
        QTest::newRow("reading") << 1.234 << "1.234";
        QTest::newRow("overload") << -60.0 << "-60";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("small") << 0.0001 << "0.0001";
        QTest::newRow("many digits") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void numberReadsBack()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(CsvFormat::number(value), expected);
        // The round trip must be exact, not only close.
        QCOMPARE(CsvFormat::number(value).toDouble(), value);
    }

    // The journal's first six columns are what the table shows for the same record; a strict
    // CSV reader gets them back exactly, with the date-time and the number behind them.
    void journalLineMatchesTable()
    {
        const RangeItem ohms = makeItem("Res", "kΩ", 60);
        const RangeItem celsius = makeItem("Temp(C)", " ℃", 1000);
        const QDateTime t(QDate(2024, 3, 9), QTime(14, 5, 9, 120));
        DMMModel model(0, 10000);
        // Times cover +880 ms, +1 hour and +1 day, and Err repeats t; overload and Err carry a
        // status with a bit set.
        const QList<DmmData*> records{
            makeRecord(" 1.234", t).release(), makeRecord("-0.005", t.addMSecs(880)).release(),
            makeRecord(" OL ", t.addSecs(3600), &ohms, 1u << 18).release(),
            makeRecord("+23.5", t.addDays(1), &celsius).release(),
            makeRecord("Err", t, &ohms, 1u << 14).release()};
        QByteArray bytes = CsvFormat::line(CsvFormat::journalHeader());
        // Readings are numbered from 1, so journal line n is compared with table row n - 1.
        for (int i = 0; i < records.size(); ++i)
            bytes += CsvFormat::journalLine(Reading::fromRecord(*records.at(i), i + 1));
        QList<QString> numbers;
        QList<QDateTime> times;
        for (DmmData* record : records) {
            // A record without a number expects an empty number column.
            numbers << (record->hasNumber() ? CsvFormat::number(record->value()) : QString());
            times << record->time();
            model.appendRecord(record);
        }

        QTemporaryDir dir;
        QFile file(dir.filePath("j.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        bool ok = false;
        const QList<QStringList> rows = readCsvWithPython(file.fileName(), &ok);
        QVERIFY(ok);
        QCOMPARE(rows.size(), 1 + model.rowCount());
        QCOMPARE(rows.first(), CsvFormat::journalHeader());
        for (int r = 0; r < model.rowCount(); ++r) {
            const QStringList& row = rows.at(r + 1);
            // Six table columns, then the ISO date-time, then the number.
            QCOMPARE(row.size(), 8);
            QCOMPARE(row.mid(0, 6), CsvFormat::modelRow(model, r));
            const QDateTime back = QDateTime::fromString(row.at(6), Qt::ISODateWithMs);
            // Compared as instants, since the text carries an offset rather than the QDateTime's
            // time spec.
            QCOMPARE(back.toMSecsSinceEpoch(), times.at(r).toMSecsSinceEpoch());
            QCOMPARE(row.at(7), numbers.at(r));
        }
        // The first record's number is written as plain 1.234.
        QCOMPARE(rows.at(1).at(7), QStringLiteral("1.234"));
        // Overload and Err keep the table's text, and have no number.
        QCOMPARE(rows.at(3).at(4), QStringLiteral(" OL "));
        QCOMPARE(rows.at(3).at(7), QString());
        QCOMPARE(rows.at(5).at(4), QStringLiteral("Err"));
        QCOMPARE(rows.at(5).at(7), QString());
        // The Celsius unit keeps its leading space after quoting and reading back.
        QCOMPARE(rows.at(4).at(5), QStringLiteral(" ℃"));
    }

    void recordWithoutTableRowKeepsItsColumns()
    {
        // No item and an invalid time.
        const auto record = makeRecord("1.000", QDateTime(), nullptr);
        const QByteArray line = CsvFormat::journalLine(Reading::fromRecord(*record, 7));
        // Row 7, the text 1.000 and the number 1 are written; the columns that come from the item
        // and the time stay empty, so there are still eight fields.
        QCOMPARE(line, QByteArray("7,,,,1.000,,,1\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstCsvFormat)
#include "tst_csvformat.moc"

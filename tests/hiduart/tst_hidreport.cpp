// SPDX-License-Identifier: MIT
// The bridge's report bytes, without any device: data report splitting and joining, the UART
// configuration and status reports, and the receive FIFO.
#include "fifo.h"
#include "report.h"
#include "testsupport.h"
#include "text.h"

#include <QTest>

#include <cstring>
#include <memory>

class TstHidReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void splitsAndJoinsDataReports_data();
    void splitsAndJoinsDataReports();
    void rejectsMalformedDataReports_data();
    void rejectsMalformedDataReports();
    void configReportFor9600_8N1();
    void configRoundTripAndBadCodes();
    void statusReport();
    void fifoKeepsOrderAcrossWrapAndBounds();
    void stringsAreCutToFitAndTerminated_data();
    void stringsAreCutToFitAndTerminated();
};

void TstHidReport::splitsAndJoinsDataReports_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("reports");
    // Each report carries at most 63 bytes and uses its count as the ID. So 200 bytes take 63 + 63
    // + 63 + 11, which is four reports.
    QTest::newRow("1 byte") << 1 << 1;
    QTest::newRow("62 bytes") << 62 << 1;
    QTest::newRow("63 bytes, one full report") << 63 << 1;
    QTest::newRow("64 bytes spill into a second") << 64 << 2;
    QTest::newRow("126 bytes, two full") << 126 << 2;
    QTest::newRow("200 bytes") << 200 << 4;
}

void TstHidReport::splitsAndJoinsDataReports()
{
    QFETCH(int, size);
    QFETCH(int, reports);
    QByteArray data(size, Qt::Uninitialized);
    // i * 7 + 3 wraps through varied byte values, so a dropped, doubled or moved byte changes the
    // joined result.
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    QCOMPARE(int(hu_data_report_count(size_t(size))), reports);

    QByteArray joined;
    int built = 0;
    // built counts reports and off moves by what each report parsed back, so the loop ends exactly
    // when all size bytes were joined.
    for (int off = 0; off < size; ++built) {
        uint8_t report[HU_REPORT_SIZE + 8];
        // Eight spare bytes filled with 0xEE show any write past the report length.
        std::fill(std::begin(report), std::end(report), uint8_t(0xEE));
        const size_t len = hu_data_report_build(
            report, reinterpret_cast<const uint8_t*>(data.constData()) + off, size_t(size - off));
        QVERIFY(len >= 2 && len <= HU_REPORT_SIZE);
        QCOMPARE(int(report[0]), int(len) - 1); // report ID = byte count
        QCOMPARE(report[len], uint8_t(0xEE));   // nothing written past the report
        const uint8_t* payload = nullptr;
        // Parsing the report just built checks that build and parse agree on the count and where
        // the payload starts.
        const int n = hu_data_report_parse(report, len, &payload);
        QCOMPARE(n, int(len) - 1);
        joined.append(reinterpret_cast<const char*>(payload), n);
        off += n;
    }
    QCOMPARE(built, reports);
    QCOMPARE(joined, data);
}

void TstHidReport::rejectsMalformedDataReports_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("expected");
    QTest::newRow("well formed") << QByteArray("\x02xy", 3) << 2;
    // Bytes past the count are ignored, so 1 is returned although four bytes arrived.
    QTest::newRow("longer buffer than the count") << QByteArray("\x01xyz", 4) << 1;
    QTest::newRow("count 0") << QByteArray("\x00xy", 3) << -1;
    // An ID of 0x41 read as a count, like the count 64 below, is above the 63 bytes one report can
    // carry.
    QTest::newRow("feature ID 0x41") << QByteArray("\x41\x01", 2) << -1;
    QTest::newRow("count 64") << (QByteArray(1, char(64)) + QByteArray(64, 'a')) << -1;
    QTest::newRow("count beyond what arrived") << QByteArray("\x05xy", 3) << -1;
    QTest::newRow("only the ID") << QByteArray("\x01", 1) << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TstHidReport::rejectsMalformedDataReports()
{
    QFETCH(QByteArray, report);
    QFETCH(int, expected);
    // A heap copy of exactly the report's size lets the sanitizer catch any over-read.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size_t(qMax(1, report.size()))]);
    // The exact size is passed, so the empty row gives length 0 while the buffer still has one
    // byte to point at.
    std::copy(report.begin(), report.end(), exact.get());
    const uint8_t* payload = nullptr;
    QCOMPARE(hu_data_report_parse(exact.get(), size_t(report.size()), &payload), expected);
    // On success, the payload must start right after the ID byte, inside the same buffer.
    if (expected > 0)
        QCOMPARE(payload, exact.get() + 1);
}

void TstHidReport::configReportFor9600_8N1()
{
    const hu_uart_config c = {9600, 3, 0, 0, 0};
    uint8_t out[9];
    QCOMPARE(hu_config_report_build(out, &c), 0);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 9),
             QByteArray::fromHex("500000258000000300"));
}

void TstHidReport::configRoundTripAndBadCodes()
{
    const hu_uart_config c = {115200, 2, 1, 1, 1};
    uint8_t out[9];
    QCOMPARE(hu_config_report_build(out, &c), 0);
    // Report order: baud, parity, flow control, data bits, stop bits.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 9), QByteArray::fromHex("500001c200"
                                                                              "01"
                                                                              "01"
                                                                              "02"
                                                                              "01"));
    hu_uart_config back = {};
    // Parsing the built bytes must give back every field unchanged.
    QCOMPARE(hu_config_report_parse(out, 9, &back), 0);
    QCOMPARE(back.baud, c.baud);
    QCOMPARE(back.dataBits, c.dataBits);
    QCOMPARE(back.parity, c.parity);
    QCOMPARE(back.stopBits, c.stopBits);
    QCOMPARE(back.flowControl, c.flowControl);

    const hu_uart_config badBits = {9600, 4, 0, 0, 0};
    const hu_uart_config badParity = {9600, 3, 5, 0, 0};
    // Data-bit code 4 and parity code 5 both make build fail with -1.
    QCOMPARE(hu_config_report_build(out, &badBits), -1);
    QCOMPARE(hu_config_report_build(out, &badParity), -1);
    // Eight bytes is one short of the nine the configuration report takes.
    QCOMPARE(hu_config_report_parse(out, 8, &back), -1); // short answer
    out[0] = 0x41;
    QCOMPARE(hu_config_report_parse(out, 9, &back), -1); // another report
}

void TstHidReport::statusReport()
{
    // After the ID, txFifo is read from 01 2C as 300, rxFifo from 00 03 as 3 and errors from 02.
    // Seven bytes are therefore enough, and the eighth is not needed.
    const QByteArray r = QByteArray::fromHex("42012c0003020000");
    hu_uart_status s = {};
    QCOMPARE(hu_status_report_parse(reinterpret_cast<const uint8_t*>(r.constData()), 7, &s), 0);
    QCOMPARE(int(s.txFifo), 300);
    QCOMPARE(int(s.rxFifo), 3);
    QCOMPARE(int(s.errors), 2);
    // Six bytes, one short of those fields, is refused.
    QCOMPARE(hu_status_report_parse(reinterpret_cast<const uint8_t*>(r.constData()), 6, &s), -1);
}

void TstHidReport::fifoKeepsOrderAcrossWrapAndBounds()
{
    auto fifo = std::make_unique<hu_fifo>();
    hu_fifo_clear(fifo.get());
    QByteArray expected;
    uint8_t chunk[1000];
    uint8_t next = 0;
    // Push and pop in uneven steps so the ring wraps several times.
    for (int round = 0; round < 60; ++round) {
        for (uint8_t& b : chunk)
            b = next++;
        QCOMPARE(hu_fifo_push(fifo.get(), chunk, sizeof chunk), sizeof chunk);
        expected.append(reinterpret_cast<const char*>(chunk), sizeof chunk);
        uint8_t out[777];
        const size_t n = hu_fifo_pop(fifo.get(), out, sizeof out);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), int(n)), expected.left(int(n)));
        expected.remove(0, int(n));
    }
    // Beyond its capacity the FIFO refuses bytes instead of overwriting.
    std::vector<uint8_t> big(HU_FIFO_CAPACITY, 0x55);
    // Pushing a whole capacity's worth must take exactly the free room, leaving the FIFO full.
    const size_t room = HU_FIFO_CAPACITY - fifo->count;
    QCOMPARE(hu_fifo_push(fifo.get(), big.data(), big.size()), room);
    QCOMPARE(fifo->count, size_t(HU_FIFO_CAPACITY));
    uint8_t first[1];
    // The oldest byte still comes out first, so the refused bytes overwrote nothing.
    QCOMPARE(hu_fifo_pop(fifo.get(), first, 1), size_t(1));
    QCOMPARE(first[0], uint8_t(expected.at(0)));
}

void TstHidReport::stringsAreCutToFitAndTerminated_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fits") << QByteArray("abc") << 8 << QByteArray("abc");
    QTest::newRow("exactly fills") << QByteArray("abcdefg") << 8 << QByteArray("abcdefg");
    QTest::newRow("one too long") << QByteArray("abcdefgh") << 8 << QByteArray("abcdefg");
    QTest::newRow("empty") << QByteArray("") << 8 << QByteArray("");
    // A size of 1 leaves room only for the terminator, so the result is empty.
    QTest::newRow("room for the NUL only") << QByteArray("abc") << 1 << QByteArray("");
    // "ab" then the two bytes of omega: a cut inside the character drops it whole.
    QTest::newRow("no half character") << QByteArray("ab\xCE\xA9") << 4 << QByteArray("ab");
    QTest::newRow("whole character fits")
        << QByteArray("ab\xCE\xA9") << 5 << QByteArray("ab\xCE\xA9");
    // 600 bytes into 260 keep 259 of them plus the terminator.
    QTest::newRow("long path into 260") << QByteArray(600, 'p') << 260 << QByteArray(259, 'p');
}

void TstHidReport::stringsAreCutToFitAndTerminated()
{
    QFETCH(QByteArray, source);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    // An exact-size heap buffer: a write past its end is a sanitizer report.
    std::unique_ptr<char[]> dst(new char[size_t(size)]);
    // With the X fill, an unterminated copy leaves no NUL, which memchr catches before the string
    // compare could read past the buffer.
    std::fill(dst.get(), dst.get() + size, 'X');
    hu_copy_string(dst.get(), size_t(size), source.constData());
    QVERIFY(std::memchr(dst.get(), '\0', size_t(size)) != nullptr);
    QCOMPARE(QByteArray(dst.get()), expected);
}

QTEST_GUILESS_MAIN(TstHidReport)
#include "tst_hidreport.moc"

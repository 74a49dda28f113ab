// SPDX-License-Identifier: MIT
// The virtual meter seen through our library: the measurement frames it streams for every
// function and range, its reaction to the front-panel keys, and the faults it injects.
#include "hiduart.h"
#include "meterbytes.h"
#include "simprocess.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The id pair every enumeration and open call in these tests passes to the library; with one
// simulator running, init expects exactly one device under it.
constexpr uint16_t Vid = 0x10C4;
constexpr uint16_t Pid = 0xEA80;
using meterbytes::MeasurementSize;

// Range digits per function code, and the decimals a four-digit display shows for each range.
const QList<QList<int>> decimalsByFunction = {{1, 3, 2, 1, 1},
                                              {1, 3, 2, 1, 0},
                                              {1, 0},
                                              {2, 1},
                                              {2},
                                              {1, 0},
                                              {2, 1},
                                              {2},
                                              {1, 3, 2, 1, 3, 2},
                                              {1},
                                              {3},
                                              {1, 3, 2, 1, 3, 2, 1},
                                              {1, 3, 2, 1, 3, 2, 1},
                                              {2, 1, 3, 2, 1, 3},
                                              {3, 2, 1, 3, 2, 1, 3},
                                              {3, 2, 1, 3, 2, 1, 3},
                                              {2, 1, 3, 2, 1, 3},
                                              {0},
                                              {3},
                                              {0},
                                              {0},
                                              {1, 3, 2, 1, 3, 2},
                                              {2, 2, 2}};

// Low four bits of the byte at `offset`, where each status byte of a frame keeps its flags; a byte
// of 0x3C gives 0x0C. `at` needs `offset` inside the frame, so callers check the frame size first.
int nibble(const QByteArray& f, int offset)
{
    return quint8(f.at(offset)) & 0x0F;
}
} // namespace

// Each test gets its own temporary folder, a simulator serving it at rate 0 and an open,
// configured handle from init, and cleanup takes all three down again.
class TstSim : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before any test, so the setting it makes covers the whole class.
    void initTestCase();
    // Builds the folder, simulator and handle anew for every test, so no state (function, faults,
    // keys) leaks from one test to the next.
    void init();
    void cleanup();

    void everyFunctionAndRangeIsReachable();
    void signedFunctionsShowMinusWithItsFlag();
    void lcrAndDiodeStatusNibbles();
    // Each row gives a starting "function range" pair, the keys pressed and a piece of the state
    // line the keys must lead to.
    void keys_data();
    void keys();
    void faults_data();
    void faults();
    void negativeOverloadKeepsItsSign();
    void optionsPickTheScenario();
    void streamsOnlyWhileUartEnabled();
    void malformedMessagesAreIgnored();
    void socketRemovedOnExit_data();
    void socketRemovedOnExit();
    void rateIsValidated_data();
    void rateIsValidated();
    void faultCountsFollowOneRule_data();
    void faultCountsFollowOneRule();
    void endlessLineEndsTheCommands_data();
    void endlessLineEndsTheCommands();
    void commandLineWithoutAMeter_data();
    void commandLineWithoutAMeter();

private:
    // Asks for `count` frames at once and reads them, plus `extra` bytes of injected junk.
    QByteArray frames(int count, int extra = 0);
    // Sends every key in one write and returns only once the simulator has logged each of them, in
    // order.
    void press(const QList<quint8>& keys);
    // The simulator's "state" line, or an empty string when the command fails or no such line
    // shows up.
    QString state();

    // Serves both as HIDUART_VIRTUAL_DIR for the library and as the simulator's folder; cleanup
    // drops it only after the simulator is gone.
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<SimProcess> sim;
    // Null whenever no handle is open, which is what cleanup checks before closing; tests that
    // close the handle themselves set it back to null.
    HID_UART_DEVICE dev = nullptr;
};

void TstSim::initTestCase()
{
    testsupport::failOnQtWarnings();
}

void TstSim::init()
{
    // A fresh folder per test, so a socket left behind by one test cannot be listed in the next.
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    // Set before the first enumeration, since the library looks for bridges in the folder this
    // variable names.
    qputenv("HIDUART_VIRTUAL_DIR", tmp->path().toLocal8Bit());
    sim = std::make_unique<SimProcess>();
    // Rate 0 keeps the meter from streaming on its own, so the only frames read are the ones a
    // test asks for with "burst".
    QVERIFY(sim->start(tmp->path(), {"--rate", "0"}));
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(n, 1u);
    QCOMPARE(HidUart_Open(&dev, 0, Vid, Pid), HID_UART_SUCCESS);
    // The same 9600 setting is read back later, in malformedMessagesAreIgnored, to show junk
    // messages left it untouched.
    QCOMPARE(HidUart_SetUartConfig(dev, 9600, 3, 0, 0, 0), HID_UART_SUCCESS);
    // Timeouts of 3000 and 1000 ms keep a read from hanging forever when a frame never arrives.
    QCOMPARE(HidUart_SetTimeouts(dev, 3000, 1000), HID_UART_SUCCESS);
    // Answered only after the setting above took effect at the meter's side.
    uint32_t baud = 0;
    uint8_t bits, parity, stop, flow;
    QCOMPARE(HidUart_GetUartConfig(dev, &baud, &bits, &parity, &stop, &flow), HID_UART_SUCCESS);
}

void TstSim::cleanup()
{
    // The handle goes first, while the simulator is still there to see the host close.
    if (dev)
        HidUart_Close(dev);
    dev = nullptr;
    // A failure here counts against the test that just ran, so a simulator that will not end
    // cleanly is reported where it happened.
    QVERIFY2(sim->quit(), "the simulator did not end cleanly");
    // The simulator is dropped before the folder, so the folder holding its socket outlives the
    // process.
    sim.reset();
    tmp.reset();
}

// Example: frames(3, 8) sends "burst 3" and makes one read of 3 * MeasurementSize + 8 bytes. The
// read's return code is ignored; `got` alone decides how much comes back, so a short read shows up
// as a shorter array that callers catch by comparing sizes. If the command fails, the result is
// empty.
QByteArray TstSim::frames(int count, int extra)
{
    if (!sim->command(QStringLiteral("burst %1").arg(count)))
        return QByteArray();
    // Zero-filled so the bytes past `got` never matter; they are cut off before returning.
    QByteArray buf(count * MeasurementSize + extra, '\0');
    uint32_t got = 0;
    HidUart_Read(dev, reinterpret_cast<uint8_t*>(buf.data()), uint32_t(buf.size()), &got);
    return buf.left(int(got));
}

void TstSim::press(const QList<quint8>& keys)
{
    // All keys go out in a single write, so several keys reach the meter back to back rather than
    // one per round trip.
    QByteArray bytes;
    for (quint8 k : keys)
        bytes += meterbytes::command(k);
    // The log length before the write, so "rx" lines from earlier keys or tests cannot satisfy the
    // wait.
    const int from = sim->lines().size();
    uint32_t written = 0;
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                           &written),
             HID_UART_SUCCESS);
    // The meter logs every frame it took; the last one tells us all have been handled.
    int at = from;
    // Each search starts just past the previous match, so repeated keys need separate lines:
    // {0x46, 0x46} waits for "rx 46" once and then for a second "rx 46" after it. Codes are
    // printed in upper-case hex, 0x4D as "rx 4D".
    for (quint8 k : keys) {
        const QString line = QStringLiteral("rx %1").arg(QString::number(k, 16).toUpper());
        QVERIFY2(sim->waitForLine(line, at), qPrintable(line));
        at = sim->indexOf(line, at) + 1;
    }
}

QString TstSim::state()
{
    // Counted before sending, so an older "state" line in the log is never taken for the answer.
    const int from = sim->lines().size();
    if (!sim->command(QStringLiteral("state")))
        return QString();
    const int at = sim->indexOf(QStringLiteral("state "), from);
    // An empty result makes the caller's contains check fail rather than crash.
    return at < 0 ? QString() : sim->lines().at(at);
}

// For each of the 81 function and range pairs, the frame's fixed header bytes, its function code,
// its range digit and the number of decimals in its six-character display are checked against the
// table.
void TstSim::everyFunctionAndRangeIsReachable()
{
    int rows = 0;
    // A space or minus sign, optional padding, then digits with at most one decimal part, so "OL"
    // or junk in a reading fails here.
    const QRegularExpression digitsAndPoint(QStringLiteral("^[ -] *[0-9]+(\\.[0-9]+)?$"));
    for (int code = 0; code < decimalsByFunction.size(); ++code) {
        for (int range = 0; range < decimalsByFunction.at(code).size(); ++range, ++rows) {
            QVERIFY(sim->command(QStringLiteral("function %1 %2").arg(code).arg(range)));
            const QByteArray f = frames(1);
            QList<QByteArray> list;
            QVERIFY(meterbytes::split(f, &list));
            QCOMPARE(f.size(), MeasurementSize);
            // Bytes 2 and 3 are fixed values in every measurement frame; the faults test expects
            // the same pair after the leading two bytes.
            QCOMPARE(quint8(f[2]), quint8(18));
            QCOMPARE(quint8(f[3]), quint8(0x02));
            QCOMPARE(int(f[4]), code);
            // The range travels as an ASCII digit, so range 3 is sent as '3'.
            QCOMPARE(int(f[5]), '0' + range);
            const QString text = QString::fromLatin1(f.mid(6, 6));
            QVERIFY2(digitsAndPoint.match(text).hasMatch(), qPrintable(text));
            const int point = text.indexOf('.');
            // Counted from the point to the end of the six characters: " 1.234" has its point at
            // index 2, so 6 - 2 - 1 = 3 decimals.
            const int decimals = point < 0 ? 0 : text.size() - point - 1;
            QCOMPARE(decimals, decimalsByFunction.at(code).at(range));
        }
    }
    // The table lists codes 0 to 22 with 5+5+2+2+1+2+2+1+6+1+1+7+7+6+7+7+6+1+1+1+1+6+3 = 81
    // ranges, so a row lost or added in the table shows up here.
    QCOMPARE(rows, 81);
    // Beyond the table the meter refuses.
    sim->send(QStringLiteral("function 0 5"));
    QVERIFY(sim->waitForLine(QStringLiteral("error function 0 5")));
    sim->send(QStringLiteral("function 23 0"));
    QVERIFY(sim->waitForLine(QStringLiteral("error function 23 0")));
}

void TstSim::signedFunctionsShowMinusWithItsFlag()
{
    QList<QByteArray> list;
    // The default function at start is the signed one, so a single burst of 300 readings crosses
    // zero.
    QVERIFY(meterbytes::split(frames(300), &list)); // DC volts drift through zero
    QCOMPARE(list.size(), 300);
    int negatives = 0;
    QSet<QByteArray> texts;
    for (const QByteArray& f : list) {
        const bool minus = f.at(6) == '-';
        negatives += minus;
        // Bit 3 of the nibble at byte 14 must be set exactly when the display starts with '-',
        // frame by frame.
        QCOMPARE(bool(nibble(f, 14) & 0x08), minus);
        texts.insert(f.mid(6, 6));
    }
    // Both signs must occur, so a stuck sign or a stuck flag fails the test.
    QVERIFY(negatives > 0 && negatives < 300);
    QVERIFY(texts.size() > 100);                           // the reading changes
    QVERIFY(sim->command(QStringLiteral("function 0 1"))); // AC: never a sign
    list.clear();
    QVERIFY(meterbytes::split(frames(100), &list));
    for (const QByteArray& f : list) {
        QCOMPARE(f.at(6), ' ');
        QCOMPARE(nibble(f, 14) & 0x08, 0);
    }
}

void TstSim::lcrAndDiodeStatusNibbles()
{
    // Function 14, range 2, then test frequency 2 and selection 0; each setting below is read back
    // through the status nibble at byte 17, or 18 for the diode.
    QVERIFY(sim->command(QStringLiteral("function 14 2")));
    QVERIFY(sim->command(QStringLiteral("freq 2")));
    QVERIFY(sim->command(QStringLiteral("sel 0")));
    QByteArray f = frames(1);
    QCOMPARE(f.size(), MeasurementSize);
    QCOMPARE(nibble(f, 17), 2); // 10 kHz, PAL
    QVERIFY(sim->command(QStringLiteral("sel 1")));
    f = frames(1);
    // Selection 1 adds the value 4 to the same nibble, keeping the frequency bits: 2 | 4 = 6.
    QCOMPARE(nibble(f, 17), 2 | 4);
    QVERIFY(sim->command(QStringLiteral("function 10 0")));
    f = frames(1);
    QCOMPARE(nibble(f, 17), 0); // no test frequency outside LCR
    QCOMPARE(nibble(f, 18), 1); // a conducting junction
    // The overload fault moves the diode nibble to 2 and also raises the overload bit (value 4) at
    // byte 14.
    QVERIFY(sim->command(QStringLiteral("fault overload 1")));
    f = frames(1);
    QCOMPARE(nibble(f, 18), 2); // open
    QVERIFY(nibble(f, 14) & 0x04);
}

void TstSim::keys_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<quint8>>("keys");
    QTest::addColumn<QString>("expected");
    // The expected text is matched as a substring of the state line, so a row checks only the
    // words it names.
    QTest::newRow("Hold") << "1 1" << QList<quint8>{0x46} << "function 1 range 1 hold 1 rel 0";
    QTest::newRow("Hold twice") << "1 1" << QList<quint8>{0x46, 0x46}
                                << "function 1 range 1 hold 0";
    QTest::newRow("Rel") << "1 1" << QList<quint8>{0x4D} << "function 1 range 1 hold 0 rel 1";
    // Function 1 has ranges 0 to 4; manual ranging steps from 1 to 2.
    QTest::newRow("Manual steps") << "1 1" << QList<quint8>{0x49}
                                  << "range 2 hold 0 rel 0 manual 1";
    // From the top range 4, the next manual step comes back to 0.
    QTest::newRow("Manual wraps") << "1 4" << QList<quint8>{0x49}
                                  << "range 0 hold 0 rel 0 manual 1";
    QTest::newRow("Auto") << "1 1" << QList<quint8>{0x49, 0x4A} << "range 2 hold 0 rel 0 manual 0";
    // maxmin runs 1 (Max), 2 (Min), 1 again on repeated presses; the next rows trace that cycle.
    QTest::newRow("Max") << "1 1" << QList<quint8>{0x4B} << "manual 0 maxmin 1";
    QTest::newRow("Max, Min") << "1 1" << QList<quint8>{0x4B, 0x4B} << "manual 0 maxmin 2";
    QTest::newRow("Max, Min, Max") << "1 1" << QList<quint8>{0x4B, 0x4B, 0x4B} << "maxmin 1";
    QTest::newRow("Exit Max/Min") << "1 1" << QList<quint8>{0x4B, 0x4C} << "maxmin 0";
    QTest::newRow("Select DC to AC") << "1 1" << QList<quint8>{0x48} << "function 0 range 1";
    QTest::newRow("Select AC to DC") << "0 3" << QList<quint8>{0x48} << "function 1 range 3";
    QTest::newRow("Select ACmA to DCmA") << "3 1" << QList<quint8>{0x48} << "function 6 range 1";
    QTest::newRow("Select DCA to ACA") << "7 0" << QList<quint8>{0x48} << "function 4 range 0";
    QTest::newRow("Select Res to Short") << "8 0" << QList<quint8>{0x48} << "function 9 range 0";
    // The trailing space stops "function 10" from matching a longer code; no range is checked
    // where the target has only one.
    QTest::newRow("Select Short to Diode") << "9 0" << QList<quint8>{0x48} << "function 10 ";
    QTest::newRow("Select Diode to Res") << "10 0" << QList<quint8>{0x48} << "function 8 ";
    QTest::newRow("Select Temp C to F") << "19 0" << QList<quint8>{0x48} << "function 20 ";
    QTest::newRow("Select Freq to Duty") << "21 0" << QList<quint8>{0x48} << "function 22 ";
    QTest::newRow("Select Cap to Inductor")
        << "14 3" << QList<quint8>{0x48} << "function 11 range 3";
    QTest::newRow("Select clears Hold")
        << "1 1" << QList<quint8>{0x46, 0x48} << "function 0 range 1 hold 0";
    QTest::newRow("D on Cap") << "14 2" << QList<quint8>{0x4E} << "function 15 range 2";
    QTest::newRow("D on Inductor: ignored")
        << "11 2" << QList<quint8>{0x4E} << "function 11 range 2";
    QTest::newRow("Q on Inductor") << "11 2" << QList<quint8>{0x4F} << "function 12 range 2";
    QTest::newRow("Q on Cap: ignored") << "14 2" << QList<quint8>{0x4F} << "function 14 range 2";
    QTest::newRow("R on Cap") << "14 2" << QList<quint8>{0x51} << "function 16 range 2";
    // Function 11 has seven ranges but function 13 has six, so range 6 comes out as 5, the top
    // range of 13.
    QTest::newRow("R on Inductor, top range")
        << "11 6" << QList<quint8>{0x51} << "function 13 range 5";
    QTest::newRow("R on DC: ignored") << "1 1" << QList<quint8>{0x51} << "function 1 range 1";
    QTest::newRow("ExitDQR from Cap-D") << "15 4" << QList<quint8>{0x50} << "function 14 range 4";
    QTest::newRow("ExitDQR from Inductor-R")
        << "13 1" << QList<quint8>{0x50} << "function 11 range 1";
    QTest::newRow("Back Light: nothing visible")
        << "1 1" << QList<quint8>{0x47} << "function 1 range 1 hold 0 rel 0 manual 0 maxmin 0";
    // 0x5A also serves as a harmless marker key in streamsOnlyWhileUartEnabled, because the meter
    // ignores it.
    QTest::newRow("unknown codes ignored") << "1 1" << QList<quint8>{0x30, 0x52, 0x5A}
                                           << "function 1 range 1 hold 0 rel 0 manual 0 maxmin 0";
}

void TstSim::keys()
{
    QFETCH(QString, start);
    QFETCH(QList<quint8>, keys);
    QFETCH(QString, expected);
    // The start pair is appended to "function ", so "1 1" becomes the command "function 1 1".
    QVERIFY(sim->command(QStringLiteral("function ") + start));
    press(keys);
    const QString s = state();
    QVERIFY2(s.contains(expected), qPrintable(s));
    // The next reading carries the same state in its code bytes and status nibbles.
    const QByteArray f = frames(1);
    QCOMPARE(f.size(), MeasurementSize);
    const QStringList words = s.split(' ');
    // The value is the word after `name` in the state line; "range 2" gives 2.
    auto field = [&](const char* name) { return words.at(words.indexOf(name) + 1).toInt(); };
    QCOMPARE(int(f[4]), field("function"));
    QCOMPARE(int(f[5]), '0' + field("range"));
    QCOMPARE(nibble(f, 14) & 1, field("hold"));
    QCOMPARE(nibble(f, 15) & 1, field("rel"));
    QCOMPARE((nibble(f, 15) >> 1) & 1, field("manual"));
    // Max is shown as status value 2 and Min as 1, so state maxmin 1 maps to 2, 2 to 1, and 0
    // stays 0.
    QCOMPARE(nibble(f, 16) & 3, field("maxmin") == 1 ? 2 : field("maxmin") == 2 ? 1 : 0);
}

void TstSim::faults_data()
{
    // Each row injects one named fault into two frames; the third frame after it must be clean.
    QTest::addColumn<QString>("fault");
    QTest::newRow("checksum") << "checksum";
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("unknown") << "unknown";
    QTest::newRow("overload") << "overload";
    QTest::newRow("error") << "error";
    QTest::newRow("control") << "control";
}

void TstSim::faults()
{
    QFETCH(QString, fault);
    // A sound reading's function code is 1, which the check on the last frame relies on.
    QVERIFY(sim->command(QStringLiteral("function 1 2"))); // DC 60 V: two decimals
    QVERIFY(sim->command(QStringLiteral("fault %1 2").arg(fault)));
    const int junk = fault == "corrupt" ? 4 : 0; // bytes of line noise before each frame
    // Corrupt puts 4 bytes of noise before each of the two spoilt frames, so the read asks for 2 *
    // 4 extra bytes.
    const QByteArray bytes = frames(3, 2 * junk);
    // The third frame is sound whatever came before it.
    const QByteArray last = bytes.right(MeasurementSize);
    QVERIFY(meterbytes::checksumOk(last));
    QCOMPARE(int(last[4]), 1);
    const QByteArray spoilt = bytes.left(bytes.size() - MeasurementSize);
    if (fault == "checksum" || fault == "corrupt") {
        // Example with corrupt: each spoilt piece is MeasurementSize + 4 bytes, and frame i starts
        // 4 bytes into piece i, at i * (MeasurementSize + 4) + 4.
        QCOMPARE(spoilt.size(), 2 * (MeasurementSize + junk));
        for (int i = 0; i < 2; ++i) {
            const QByteArray f = spoilt.mid(i * (MeasurementSize + junk) + junk, MeasurementSize);
            // The header must still look right, so only the checksum tells these frames apart from
            // sound ones.
            QVERIFY(f.startsWith("\xAB\xCD\x12\x02"));
            QVERIFY(!meterbytes::checksumOk(f));
        }
        return;
    }
    QList<QByteArray> list;
    // The other faults keep valid checksums, so the two frames still split cleanly.
    QVERIFY(meterbytes::split(spoilt, &list));
    QCOMPARE(list.size(), 2);
    for (const QByteArray& f : list) {
        if (fault == "unknown") {
            // The table ends at code 22, so any higher code is one the meter never uses for a real
            // function.
            QVERIFY(quint8(f[4]) > 22);
        } else if (fault == "overload") {
            QVERIFY(nibble(f, 14) & 0x04);
            // The decimal point position sits in the upper two bits of the nibble at byte 16: 2
            // for range 2 of function 1.
            QCOMPARE(nibble(f, 16) >> 2, 2); // decimal point position for 60 V
            QVERIFY(f.mid(6, 6).contains("OL"));
            QCOMPARE(bool(nibble(f, 14) & 0x08), f.at(6) == '-');
        } else if (fault == "control") {
            // The display bytes carry terminal control characters instead of digits, while the Err
            // bit stays clear.
            QCOMPARE(f.mid(6, 6), QByteArray("\x1B[2J\r\n"));
            QCOMPARE(nibble(f, 15) & 0x04, 0); // no Err: a reading the host takes
        } else {
            // Checksum, corrupt and control returned earlier, so this branch covers only "error",
            // which sets the Err bit.
            QVERIFY(nibble(f, 15) & 0x04);
        }
    }
}

void TstSim::negativeOverloadKeepsItsSign()
{
    QList<QByteArray> list;
    // DC drifts below zero within a few hundred readings; overload the first negative one.
    for (int i = 0; i < 20 && (list.isEmpty() || list.last().at(6) != '-'); ++i) {
        list.clear();
        QVERIFY(meterbytes::split(frames(20), &list));
    }
    QCOMPARE(list.last().at(6), '-');
    QVERIFY(sim->command(QStringLiteral("fault overload 1")));
    const QByteArray f = frames(1);
    QVERIFY(meterbytes::checksumOk(f));
    // The sign is kept in front of "OL", padded to the six display characters.
    QCOMPARE(f.mid(6, 6), QByteArray("- OL  "));
    // Both bit 2 (overload) and bit 3 (minus) are set, 0x04 | 0x08 = 0x0C.
    QCOMPARE(nibble(f, 14) & 0x0C, 0x0C); // overload and minus
    // Position 3 is the x.xxx display of the default range, against 2 for 60 V in the faults test.
    QCOMPARE(nibble(f, 16) >> 2, 3);      // 6 V range: x.xxx
}

void TstSim::optionsPickTheScenario()
{
    // A second meter with its own scenario, started by options instead of commands.
    HidUart_Close(dev);
    // Null right away, so cleanup does not close the same handle a second time should a check
    // below fail.
    dev = nullptr;
    sim.reset();
    sim = std::make_unique<SimProcess>();
    // Options set function 21, range 5, one error frame and the id string "Bench 7" at start,
    // without any command.
    QVERIFY(sim->start(tmp->path(), {"--rate", "0", "--function", "21", "--range", "5", "--fault",
                                     "error:1", "--id", "Bench 7"}));
    uint32_t n = 0;
    QCOMPARE(HidUart_GetNumDevices(&n, Vid, Pid), HID_UART_SUCCESS);
    QCOMPARE(HidUart_Open(&dev, 0, Vid, Pid), HID_UART_SUCCESS);
    // The new process starts unconfigured, so the setup done in init is repeated here.
    QCOMPARE(HidUart_SetUartConfig(dev, 9600, 3, 0, 0, 0), HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetTimeouts(dev, 3000, 1000), HID_UART_SUCCESS);
    uint32_t baud = 0;
    uint8_t bits, parity, stop, flow;
    QCOMPARE(HidUart_GetUartConfig(dev, &baud, &bits, &parity, &stop, &flow), HID_UART_SUCCESS);
    // After key 0x58, the next bytes read are an id frame carrying "Bench 7", ahead of the two
    // burst frames.
    press({0x58});
    const QByteArray id = meterbytes::frame(0x00, "Bench 7");
    // Room for the id frame plus exactly two readings, so all of it arrives in one read.
    QByteArray buf(id.size() + 2 * MeasurementSize, '\0');
    QVERIFY(sim->command(QStringLiteral("burst 2")));
    uint32_t got = 0;
    QCOMPARE(HidUart_Read(dev, reinterpret_cast<uint8_t*>(buf.data()), uint32_t(buf.size()), &got),
             HID_UART_SUCCESS);
    QCOMPARE(buf.left(id.size()), id);
    QList<QByteArray> list;
    QVERIFY(meterbytes::split(buf.mid(id.size()), &list));
    QCOMPARE(int(list.at(0)[4]), 21);
    QCOMPARE(int(list.at(0)[5]), '5');
    // error:1 spoils only the first reading, so the second one's Err bit is clear.
    QVERIFY(nibble(list.at(0), 15) & 0x04); // the planned error
    QCOMPARE(nibble(list.at(1), 15) & 0x04, 0);
}

void TstSim::streamsOnlyWhileUartEnabled()
{
    // With the UART off, "burst" is refused and keys written by the host must not reach the meter.
    QCOMPARE(HidUart_SetUartEnable(dev, 0), HID_UART_SUCCESS);
    int enabled = 1;
    QCOMPARE(HidUart_GetUartEnable(dev, &enabled), HID_UART_SUCCESS);
    QCOMPARE(enabled, 0);
    sim->send(QStringLiteral("burst 3"));
    QVERIFY(sim->waitForLine(QStringLiteral("error burst 3")));
    // Commands written meanwhile never reach the meter.
    QByteArray hold = meterbytes::command(0x46);
    uint32_t written = 0;
    // Writes the 7 bytes of the Hold command while the UART is off.
    QCOMPARE(HidUart_Write(dev, reinterpret_cast<uint8_t*>(hold.data()), 7, &written),
             HID_UART_SUCCESS);
    QCOMPARE(HidUart_SetUartEnable(dev, 1), HID_UART_SUCCESS);
    // 0x5A is ignored by the meter but still logged; once its "rx 5A" has shown up, an "rx 46"
    // taken earlier would already be in the log.
    press({0x5A});
    QCOMPARE(sim->indexOf(QStringLiteral("rx 46")), -1);
    QList<QByteArray> list;
    QVERIFY(meterbytes::split(frames(3), &list));
    // Streaming comes back once the UART is on again.
    QCOMPARE(list.size(), 3);
}

void TstSim::malformedMessagesAreIgnored()
{
    // The library's connection is closed first, so the raw socket below becomes the simulator's
    // only host.
    QCOMPARE(HidUart_Close(dev), HID_UART_SUCCESS);
    dev = nullptr;
    QVERIFY(sim->waitForLine(QStringLiteral("host closed")));
    // The position after the first "host closed", so the wait further down needs a second such
    // line.
    const int afterFirstHost = sim->indexOf(QStringLiteral("host closed")) + 1;
    const QByteArray path = QFile::encodeName(sim->socketPath());
    // SOCK_SEQPACKET keeps message boundaries, so each junk entry reaches the simulator as one
    // separate message.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    QVERIFY(fd >= 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const QList<QByteArray> junk = {
        QByteArray("\x01", 1),                                      // a kind without a report
        QByteArray("\x01\x05xy", 4),                                // count beyond the report
        QByteArray("\x01\x00", 2),                                  // count 0
        QByteArray("\x01\x40", 2),                                  // feature ID as data
        QByteArray("\x03\x50\x00", 3),                              // short configuration
        QByteArray("\x03\x50\xff\xff\xff\xff\x09\x09\x09\x09", 10), // bad codes
        QByteArray("\x04\x77", 2),                                  // unknown feature
        QByteArray("\x09\x01\x02", 3),                              // unknown kind
        QByteArray(500, '\x01'),                                    // far too long
    };
    // Every message must be taken whole; MSG_NOSIGNAL turns a closed peer into an error return
    // instead of a SIGPIPE that would end the test run.
    for (const QByteArray& m : junk)
        QCOMPARE(::send(fd, m.constData(), size_t(m.size()), MSG_NOSIGNAL), ssize_t(m.size()));
    ::close(fd);
    QVERIFY(sim->waitForLine(QStringLiteral("host closed"), afterFirstHost));
    // The configuration stayed as it was and a new host is served normally.
    QCOMPARE(HidUart_Open(&dev, 0, Vid, Pid), HID_UART_SUCCESS);
    uint32_t baud = 0;
    uint8_t bits, parity, stop, flow;
    QCOMPARE(HidUart_GetUartConfig(dev, &baud, &bits, &parity, &stop, &flow), HID_UART_SUCCESS);
    // init's 9600 still holds, so no junk message changed the configuration.
    QCOMPARE(baud, 9600u);
    QCOMPARE(HidUart_SetTimeouts(dev, 3000, 1000), HID_UART_SUCCESS);
    QList<QByteArray> list;
    QVERIFY(meterbytes::split(frames(2), &list));
    QCOMPARE(list.size(), 2);
    // No "rx" line means no junk byte was passed on to the meter as a key.
    QCOMPARE(sim->indexOf(QStringLiteral("rx ")), -1);
}

void TstSim::socketRemovedOnExit_data()
{
    QTest::addColumn<int>("signo");
    // Signal number 0 stands for the quit command in place of a signal.
    QTest::newRow("quit command") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TstSim::socketRemovedOnExit()
{
    QFETCH(int, signo);
    const QString path = sim->socketPath();
    QVERIFY(QFile::exists(path));
    if (signo == 0) {
        QVERIFY(sim->quit());
        QVERIFY(!QFile::exists(path));
    } else {
        QVERIFY(sim->signalAndWait(signo));
        QVERIFY(!QFile::exists(path));
    }
    // The served host sees the bridge gone and can still close its handle.
    uint8_t buf[8];
    uint32_t got = 0;
    // QTRY_COMPARE repeats the read until the library reports the bridge gone.
    QTRY_COMPARE(HidUart_Read(dev, buf, sizeof buf, &got), HID_UART_DEVICE_IO_FAILED);
    // Closing must succeed even with the simulator already gone.
    QCOMPARE(HidUart_Close(dev), HID_UART_SUCCESS);
    dev = nullptr;
}

void TstSim::rateIsValidated_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("valid");
    QTest::newRow("stopped") << "0" << true;
    // The bounds accepted run from 0.001 to 1000 frames a second, plus 0 for stopped.
    QTest::newRow("slowest") << "0.001" << true;
    QTest::newRow("fastest") << "1000" << true;
    QTest::newRow("too fast") << "1000.5" << false;
    // Below about 4.7e-7 frames/s the frame interval no longer fits a timer's int milliseconds.
    QTest::newRow("too slow for a timer") << "1e-9" << false;
    QTest::newRow("negative") << "-100" << false;
    QTest::newRow("not a number") << "abc" << false;
    QTest::newRow("NaN") << "nan" << false;
    QTest::newRow("infinite") << "inf" << false;
}

// The same rule for the option and for the command of a running meter; a refused value is
// named in the message.
void TstSim::rateIsValidated()
{
    QFETCH(QString, rate);
    QFETCH(bool, valid);
    // Taken before sending, so an earlier "ok rate" line cannot answer for this row.
    const int from = sim->lines().size();
    sim->send(QStringLiteral("rate ") + rate);
    QVERIFY(sim->waitForLine(valid ? "ok rate" : "error rate", from));

    QProcess other;
    // A second process named "other" in the same folder, so its socket does not clash with the
    // running one's; "quit" ends it when the rate is accepted.
    other.start(QStringLiteral(LX5310_SIM_PATH),
                {"--dir", tmp->path(), "--name", "other", "--rate", rate});
    other.write("quit\n");
    QVERIFY(other.waitForFinished(5000));
    const QString errors = QString::fromLocal8Bit(other.readAllStandardError());
    // 0 when the rate is accepted, 2 when it is refused.
    QCOMPARE(other.exitCode(), valid ? 0 : 2);
    if (!valid)
        QVERIFY2(errors.contains("bad --rate: " + rate), qPrintable(errors));
}

void TstSim::faultCountsFollowOneRule_data()
{
    QTest::addColumn<QString>("name");
    // Rows with an empty count test the default, which the command and the option express by
    // leaving the count out.
    QTest::addColumn<QString>("count"); // empty: left out, the default
    QTest::addColumn<bool>("accepted");
    // Example: burst with no count gives the command "fault burst" and the option "--fault burst".
    QTest::newRow("burst, default") << "burst"
                                    << "" << true;
    QTest::newRow("burst 3") << "burst"
                             << "3" << true;
    QTest::newRow("burst -1") << "burst"
                              << "-1" << false;
    QTest::newRow("burst 0") << "burst"
                             << "0" << false;
    QTest::newRow("burst too many") << "burst"
                                    << "100001" << false;
    QTest::newRow("unplug -1") << "unplug"
                               << "-1" << false;
    QTest::newRow("error -1") << "error"
                              << "-1" << false;
    QTest::newRow("error 2") << "error"
                             << "2" << true;
    QTest::newRow("no such fault") << "smoke"
                                   << "" << false;
}

// COUNT is a number of frames, 1 or more, whether it comes with the option (NAME:COUNT) or
// with the command (fault NAME COUNT); there is no count that means "the default".
void TstSim::faultCountsFollowOneRule()
{
    QFETCH(QString, name);
    QFETCH(QString, count);
    QFETCH(bool, accepted);
    const int from = sim->lines().size();
    // An empty count leaves "fault burst " with a trailing space, which trimmed() removes so the
    // reply text matches.
    const QString command = QStringLiteral("fault %1 %2").arg(name, count).trimmed();
    sim->send(command);
    QVERIFY(sim->waitForLine(accepted ? "ok " + command : "error " + command, from));

    QProcess other;
    other.start(QStringLiteral(LX5310_SIM_PATH),
                {"--dir", tmp->path(), "--name", "other", "--rate", "0", "--fault",
                 count.isEmpty() ? name : name + ':' + count});
    other.write("quit\n");
    QVERIFY(other.waitForFinished(5000));
    const QString errors = QString::fromLocal8Bit(other.readAllStandardError());
    QCOMPARE(other.exitCode(), accepted ? 0 : 2);
    if (!accepted)
        QVERIFY2(errors.contains("bad --fault: " + name), qPrintable(errors));
}

void TstSim::endlessLineEndsTheCommands_data()
{
    // /dev/zero never ends a line; the file holds a 5000-byte line followed by a "state" command
    // that must never run.
    QTest::addColumn<QString>("input"); // a file for standard input; empty: /dev/zero
    QTest::newRow("/dev/zero") << "";
    QTest::newRow("one long line") << "long";
}

// A line longer than any command is no command stream: the simulator says so once, stops
// reading (standard input becomes /dev/null, so it neither spins nor grows), and goes on
// serving the meter.
void TstSim::endlessLineEndsTheCommands()
{
    QFETCH(QString, input);
    QString file = QStringLiteral("/dev/zero");
    if (!input.isEmpty()) {
        file = tmp->filePath("input");
        QFile in(file);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(QByteArray(5000, 'x') + "\nstate\n");
    }
    QProcess other;
    other.setStandardInputFile(file);
    other.start(QStringLiteral(LX5310_SIM_PATH),
                {"--dir", tmp->path(), "--name", "other", "--rate", "0"});
    QVERIFY(other.waitForStarted(5000));
    QByteArray out;
    // Each retry appends what has arrived, so the output builds up until an "error: " shows, for
    // up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT((out += other.readAllStandardOutput()).contains("error: "), 5000);
    QVERIFY2(out.contains("ready ") && out.contains("error: a line of more than 4096 bytes"),
             out.constData());
    // Linux's /proc shows where the child's standard input now points; /dev/null proves the
    // simulator stopped reading the endless input.
    const QString stdinLink = QStringLiteral("/proc/%1/fd/0").arg(other.processId());
    QTRY_COMPARE(QFile::symLinkTarget(stdinLink), QStringLiteral("/dev/null"));
    // The socket is still there, so the meter kept serving after dropping its commands.
    QVERIFY(QFile::exists(tmp->filePath("other.sock")));
    QCOMPARE(::kill(pid_t(other.processId()), SIGTERM), 0);
    QVERIFY(other.waitForFinished(5000));
    out += other.readAllStandardOutput();
    // No "state" reply: the command after the long line was never read.
    QVERIFY2(!out.contains("state function"), out.constData());
    // Counted over the whole output, so the message must have been printed only once.
    QCOMPARE(out.count("error"), 1);
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    // SIGTERM ends the simulator normally with code 0.
    QCOMPARE(other.exitCode(), 0);
}

void TstSim::commandLineWithoutAMeter_data()
{
    QTest::addColumn<QStringList>("args");
    // 0 for help and version, 64 for a command line that does not parse.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // expected on standard output
    QTest::addColumn<QString>("err"); // expected on standard error
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Faults (NAME[:COUNT])"
                          << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "--function"
                        << "";
    // The macro is pasted into the literal, so the version line must match exactly, newline
    // included.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "lx5310-sim " LX_VERSION "\n"
                             << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << "lx5310-sim " LX_VERSION "\n"
                        << "";
    QTest::newRow("unknown option") << QStringList{"--colour"} << 64 << ""
                                    << "Unknown option 'colour'";
    QTest::newRow("missing value") << QStringList{"--rate"} << 64 << ""
                                   << "Missing value";
    QTest::newRow("stray argument") << QStringList{"burst"} << 64 << ""
                                    << "unexpected argument: burst";
    // "-1" is read as an option named "1", so a count given as a separate word is rejected.
    QTest::newRow("count as a word") << QStringList{"--fault", "burst", "-1"} << 64 << ""
                                     << "Unknown option '1'";
}

// Help and version are printed before the simulator makes its folder or socket; a command line
// that does not parse gives the usage on standard error and 64.
void TstSim::commandLineWithoutAMeter()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString folder = tmp->filePath("unused");
    QProcess other;
    // The folder is a path that does not exist yet, so its absence at the end shows none of these
    // runs created it.
    other.start(QStringLiteral(LX5310_SIM_PATH), QStringList{"--dir", folder} + args);
    QVERIFY(other.waitForFinished(5000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), code);
    const QString stdOut = QString::fromUtf8(other.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(other.readAllStandardError());
    if (code == 0) {
        // Successful runs write only to standard output; failing ones only to standard error.
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    } else {
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
        QVERIFY2(stdErr.startsWith("lx5310-sim: ") && stdErr.contains(err) &&
                     stdErr.contains("Usage:"),
                 qPrintable(stdErr));
    }
    // Not even help or version creates the folder.
    QVERIFY(!QFile::exists(folder));
}

QTEST_GUILESS_MAIN(TstSim)
#include "tst_sim.moc"

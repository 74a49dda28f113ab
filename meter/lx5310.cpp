// SPDX-License-Identifier: MIT
#include "lx5310.h"

#include "cmditem.h"
#include "dmmdata.h"
#include "frameassembler.h"
#include "rangeitem.h"
#include "serialdev.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QTimerEvent>
#include <utility>

// The meter talks in frames (see FrameAssembler for the envelope and the sum):
//
//   meter -> PC   type 0x00  identification: its text, UTF-8, up to a zero byte. We answer 0x5A.
//                 type 0x02  measurement, at most about 45 a second at 9600 baud (layout below).
//   PC -> meter   0x58 once the link is open, which makes the meter identify itself;
//                 a front-panel command code, then 0x5A after a 200 ms pause (the main window
//                 does the pause); every one with the one-byte payload 0x00.
//
// Only some measurements become records: the sample timer opens the gate once per tick, and so
// does a measurement whose byte 8 has bit 0 set while the last one let through had it clear.

namespace {

// Measurement frame: AB CD n 02, then these offsets. The status nibbles are the low four bits
// of bytes 14 to 18; their high four bits mean nothing.
constexpr int OffFunction = 4; // function code, 0..22
constexpr int OffRange = 5;    // range code, ASCII '0'..'6'
constexpr int OffValue = 6;    // six characters as on the display; a zero byte ends them
constexpr int ValueChars = 6;
constexpr int OffGate = 8;    // bit 0: see the sample gate (inside the value text)
constexpr int OffStatus = 14; // 14: HOLD HV OL minus  15: REL manual error -
                              // 16: MIN MAX olDot(2)  17: frequency(2) SEL -  18: diode(2) - -
constexpr int StatusNibbles = 5;
constexpr int MinMeasurementSize = 21; // n = 18: the status nibbles and the sum

// Functions whose overload text gets no decimal point.
constexpr uint8_t FunctionDiode = 10;
constexpr uint8_t FunctionScr = 18;

const QByteArray PayloadNone(1, '\0');

struct CommandRow
{
    uint8_t code;
    const char* name;
};

// Toolbar order. "R Value" is 0x51 and "ExitDQR" 0x50: the meter's codes, not a typo.
const CommandRow CommandTable[] = {
    {0x46, "Hold"},       {0x47, "Back Light"}, {0x48, "Select"},       {0x49, "Manual Range"},
    {0x4A, "Auto Range"}, {0x4B, "Max/Min"},    {0x4C, "Exit Max/Min"}, {0x4D, "Rel"},
    {0x4E, "D Value"},    {0x4F, "Q Value"},    {0x51, "R Value"},      {0x50, "ExitDQR"},
};

struct RangeCell
{
    int32_t range; // full scale in the unit; 0 ends a row
    const char* unit;
};

struct FunctionRow
{
    const char* function;
    RangeCell ranges[7]; // range codes '0', '1', ... in order
};

// Indexed by function code. Units of one symbol carry a leading space; Q and D have none (" ").
// Micro is a plain 'u'. The duty-cycle "ranges" are the meter's three duty limits.
const FunctionRow FunctionTable[] = {
    /*  0 */ {"AC", {{600, "mV"}, {6, " V"}, {60, " V"}, {600, " V"}, {750, " V"}}},
    /*  1 */ {"DC", {{600, "mV"}, {6, " V"}, {60, " V"}, {600, " V"}, {1000, " V"}}},
    /*  2 */ {"ACuA", {{600, "uA"}, {6000, "uA"}}},
    /*  3 */ {"ACmA", {{60, "mA"}, {600, "mA"}}},
    /*  4 */ {"ACA", {{20, " A"}}},
    /*  5 */ {"DCuA", {{600, "uA"}, {6000, "uA"}}},
    /*  6 */ {"DCmA", {{60, "mA"}, {600, "mA"}}},
    /*  7 */ {"DCA", {{20, " A"}}},
    /*  8 */ {"Res", {{600, " Ω"}, {6, "kΩ"}, {60, "kΩ"}, {600, "kΩ"}, {6, "MΩ"}, {60, "MΩ"}}},
    /*  9 */ {"Short-Test", {{600, " Ω"}}},
    /* 10 */ {"Diode", {{6, " V"}}},
    /* 11 */
    {"Inductor",
     {{600, "uH"}, {6, "mH"}, {60, "mH"}, {600, "mH"}, {6, " H"}, {60, " H"}, {100, " H"}}},
    /* 12 */
    {"Inductor-Q", {{600, " "}, {6, " "}, {60, " "}, {600, " "}, {6, " "}, {60, " "}, {100, " "}}},
    /* 13 */
    {"Inductor-R", {{60, " Ω"}, {600, " Ω"}, {6, "kΩ"}, {60, "kΩ"}, {600, "kΩ"}, {6, "MΩ"}}},
    /* 14 */
    {"Cap", {{6, "nF"}, {60, "nF"}, {600, "nF"}, {6, "uF"}, {60, "uF"}, {600, "uF"}, {6, "mF"}}},
    /* 15 */
    {"Cap-D", {{6, " "}, {60, " "}, {600, " "}, {6, " "}, {60, " "}, {600, " "}, {6, " "}}},
    /* 16 */ {"Cap-R", {{60, " Ω"}, {600, " Ω"}, {6, "kΩ"}, {60, "kΩ"}, {600, "kΩ"}, {6, "MΩ"}}},
    /* 17 */ {"hFE", {{1000, " β"}}},
    /* 18 */ {"SCR", {{6, " V"}}},
    /* 19 */ {"Temp(C)", {{1000, " ℃"}}},
    /* 20 */ {"Temp(F)", {{1832, " ℉"}}},
    /* 21 */
    {"Freq", {{600, " Hz"}, {6, "kHz"}, {60, "kHz"}, {600, "kHz"}, {6, "MHz"}, {20, "MHz"}}},
    /* 22 */ {"Duty Cycle", {{95, " %"}, {90, " %"}, {80, " %"}}},
};

uint32_t statusWord(const uchar* frame)
{
    uint32_t status = 0;
    for (int i = 0; i < StatusNibbles; ++i)
        status = (status << 4) | (frame[OffStatus + i] & 0x0Fu);
    return status;
}

// What the display shows: "Err", the overload text " OL " with its decimal point and sign, or
// the six value characters.
QString valueText(const uchar* frame, const DmmData& data)
{
    if (data.isErr())
        return QStringLiteral("Err");
    if (data.isOL()) {
        QString text = QStringLiteral(" OL ");
        const int dot = data.olDotPos();
        const uint8_t function = frame[OffFunction];
        if (dot >= 1 && dot <= 3 && function != FunctionDiode && function != FunctionScr)
            text.insert(4 - dot, QLatin1Char('.')); // 1: " OL. "  2: " O.L "  3: " .OL "
        if (data.isNegative())
            text.prepend(QLatin1Char('-'));
        return text;
    }
    const char* chars = reinterpret_cast<const char*>(frame + OffValue);
    return QString::fromUtf8(chars, int(qstrnlen(chars, ValueChars)));
}

} // namespace

LX5310::LX5310(SerialDev* dev, QObject* parent) : Dmm(dev, parent)
{
    buildCommands();
    buildTable();
}

LX5310::~LX5310()
{
    qDeleteAll(cmdList);
    qDeleteAll(rangeItems);
}

void LX5310::buildCommands()
{
    for (const CommandRow& row : CommandTable)
        cmdList.append(new CmdItem{row.code, QString::fromLatin1(row.name)});
}

void LX5310::buildTable()
{
    uint8_t code = 0;
    for (const FunctionRow& row : FunctionTable) {
        const QString function = QString::fromLatin1(row.function);
        uint8_t rangeCode = '0';
        for (const RangeCell& cell : row.ranges) {
            if (cell.range == 0)
                break;
            rangeItems.append(new RangeItem{code, rangeCode++, function,
                                            QString::fromUtf8(cell.unit), cell.range});
        }
        ++code;
    }
}

bool LX5310::findItem(uint8_t code, uint8_t rangeCode, RangeItem*& out) const
{
    for (RangeItem* item : rangeItems) {
        if (item->code == code && item->rangeCode == rangeCode) {
            out = item;
            return true;
        }
    }
    return false;
}

QByteArray LX5310::buildFrame(uint8_t code, const QByteArray& payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + FrameAssembler::HeaderSize + 3);
    frame.append(char(FrameAssembler::Sync1));
    frame.append(char(FrameAssembler::Sync2));
    frame.append(char(uint8_t(payload.size() + 3))); // type, payload and sum
    frame.append(char(code));
    frame.append(payload);
    const quint16 sum = FrameAssembler::checksum(frame.constData(), frame.size());
    frame.append(char(sum >> 8));
    frame.append(char(sum & 0xFF));
    return frame;
}

bool LX5310::sendCommand(uint8_t code, const QByteArray& payload)
{
    txFrame = buildFrame(code, payload);
    return serialDev() && serialDev()->write(txFrame) == 0;
}

void LX5310::slotSerialDevRead(QByteArray& data)
{
    if (receiving) {
        // A receiver of display() ran the event loop and the device read again: those bytes
        // come after the ones being handled.
        deferred.append(data);
        return;
    }
    receiving = true;
    receive(data);
    while (!deferred.isEmpty())
        receive(std::exchange(deferred, QByteArray()));
    receiving = false;
}

void LX5310::receive(const QByteArray& chunk)
{
    if (!serialDev())
        return;
    // Without a sample timer (rate 0 or less) every read counts as following a tick.
    if (linkOpen && sampleTimerId_ == 0)
        sampleDue = true;
    FrameAssembler assembler(*serialDev()->receiveState(), chunk);
    while (assembler.next(rxFrame))
        handleFrame(rxFrame);
    assembler.finish();
}

void LX5310::handleFrame(QByteArray& frame)
{
    if (frame.size() <= FrameAssembler::HeaderSize)
        return;
    switch (uint8_t(frame.at(FrameAssembler::HeaderSize))) {
    case TypeDeviceId:
        handleDeviceId(frame);
        break;
    case TypeMeasurement:
        handleMeasurement(frame);
        break;
    default:
        break;
    }
}

void LX5310::handleMeasurement(const QByteArray& frame)
{
    if (frame.size() < MinMeasurementSize)
        return; // too short to hold the status: not a reading
    const auto* bytes = reinterpret_cast<const uchar*>(frame.constData());

    // Sample gate.
    const bool gateBit = (bytes[OffGate] & 1) != 0;
    if (gateBit && !lastByte8Bit)
        sampleDue = true;
    if (!sampleDue)
        return;
    sampleDue = false;
    lastByte8Bit = gateBit;

    RangeItem* item = nullptr;
    if (!findItem(bytes[OffFunction], bytes[OffRange], item))
        return;
    // Nobody to take the record: making one would only leak it.
    static const QMetaMethod displaySignal = QMetaMethod::fromSignal(&Dmm::display);
    if (!isSignalConnected(displaySignal))
        return;

    auto* data = new DmmData(frame);
    data->setStatus(statusWord(bytes));
    data->setItem(item);
    data->setValueText(valueText(bytes, *data));
    data->setTime(QDateTime::currentDateTime());
    emit display(data);
}

void LX5310::handleDeviceId(const QByteArray& frame)
{
    // The text runs from offset 4 up to offset n, never into the sum or past the frame.
    const int length = uint8_t(frame.at(2));
    const int end = qMin(length + 1, frame.size() - 2);
    const int offset = FrameAssembler::HeaderSize + 1;
    const char* chars = frame.constData() + offset;
    const int count = end > offset ? int(qstrnlen(chars, uint(end - offset))) : 0;
    const QString id = QString::fromUtf8(chars, count);

    sendCommand(CmdAcknowledge, PayloadNone);
    emit sigDeviceID(id);
}

void LX5310::slotSerialDevOpend()
{
    sendCommand(CmdOpen, PayloadNone);
    linkOpen = true;
    restartSampleTimer();
    Dmm::slotSerialDevOpend();
}

void LX5310::slotSerialDevClosed()
{
    linkOpen = false;
    stopSampleTimer();
    Dmm::slotSerialDevClosed();
}

void LX5310::setSampleRate(int ms)
{
    sampleRate_ = ms;
    if (linkOpen)
        restartSampleTimer();
}

void LX5310::restartSampleTimer()
{
    stopSampleTimer();
    // A zero interval would keep the GUI thread busy; receive() opens the gate per read instead.
    if (sampleRate_ > 0)
        sampleTimerId_ = startTimer(sampleRate_, Qt::CoarseTimer);
}

void LX5310::stopSampleTimer()
{
    if (sampleTimerId_ != 0) {
        killTimer(sampleTimerId_);
        sampleTimerId_ = 0;
    }
}

void LX5310::timerEvent(QTimerEvent* /*event*/)
{
    sampleDue = true;
}

// SPDX-License-Identifier: MIT
// Pushes arbitrary bytes, cut into arbitrary chunks, through the LX5310 receive path.
//
// Input: a control byte, then 1 to 8 chunk-size bytes (used in turn; 0 = all that is left),
// then the byte stream. Control bits: 0-2 number of size bytes - 1, 3 link open (sample rate 0,
// so every read opens the gate), 4 close and reopen the link halfway, 5 a receiver of display()
// makes the device read again (a nested read).
//
// Besides the sanitizers it checks what must hold for any input: records are whole, checked
// measurement frames with a table row, and the bytes kept between reads are only the start of
// one frame.

#include "dmmdata.h"
#include "frameassembler.h"
#include "lx5310.h"
#include "rangeitem.h"
#include "receivestate.h"
#include "serialdev.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A device without a bridge: the harness hands it the chunks to emit.
class ChunkDev : public SerialDev
{
public:
    int write(const QByteArray& data) override
    {
        lastWrite = data;
        return 0;
    }
    void readData() override {}
    void push(const char* bytes, int size)
    {
        chunk = QByteArray(bytes, size);
        emit read(chunk);
    }
    QByteArray chunk;
    QByteArray lastWrite;
};

void require(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "fuzz_receive: %s\n", what);
        abort();
    }
}

void checkRecord(const DmmData& record)
{
    const QByteArray& frame = record.frame();
    require(frame.size() >= 21 && frame.size() <= FrameAssembler::MaxFrameSize, "frame size");
    require(uchar(frame[0]) == 0xAB && uchar(frame[1]) == 0xCD, "sync");
    require(uchar(frame[2]) + 3 == frame.size(), "length byte");
    require(frame[3] == 0x02, "type");
    const int sum = (uchar(frame[frame.size() - 2]) << 8) | uchar(frame[frame.size() - 1]);
    require(FrameAssembler::checksum(frame.constData(), frame.size() - 2) == sum, "checksum");
    require(record.item() != nullptr, "row");
    require(record.item()->code == uchar(frame[4]) && record.item()->rangeCode == uchar(frame[5]),
            "row codes");
    require(record.valueText().size() <= 6, "value text");
    require(std::isfinite(record.value()), "value");
    require(record.status() <= 0xFFFFF, "status");
    require(record.time().isValid(), "time");
}

void checkPending(const ReceiveState& state)
{
    const QByteArray& pending = state.buffer;
    require(pending.size() < FrameAssembler::MaxFrameSize, "pending bound");
    switch (state.step) {
    case 0:
        require(pending.isEmpty() || (pending.size() == 1 && uchar(pending[0]) == 0xAB),
                "step 0 tail");
        break;
    case 1:
        require(pending.size() == 2 && state.frameLength == -1, "step 1 tail");
        break;
    case 2:
        require(pending.size() >= 3 && state.frameLength == uchar(pending[2]) &&
                    pending.size() < state.frameLength + 3,
                "step 2 tail");
        break;
    default:
        require(false, "step");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const size_t sizeCount = (control & 0x07u) + 1;
    if (size < 1 + sizeCount)
        return 0;
    const uint8_t* sizes = data + 1;
    const char* stream = reinterpret_cast<const char*>(data + 1 + sizeCount);
    const size_t length = size - 1 - sizeCount;

    ChunkDev dev;
    LX5310 meter(&dev);
    int nestedReads = (control & 0x20) ? 4 : 0;
    QObject::connect(&meter, &Dmm::display, [&](DmmData* record) {
        checkRecord(*record);
        delete record;
        if (nestedReads > 0) {
            --nestedReads;
            QByteArray again("\xAB\xCD\x04\x00\x00\x01\x7C", 7); // an empty identification
            emit dev.read(again);
        }
    });
    QObject::connect(&meter, &LX5310::sigDeviceID, [&](const QString& id) {
        require(id.size() <= FrameAssembler::MaxLength - 3, "identification length");
        require(dev.lastWrite == QByteArray("\xAB\xCD\x04\x5A\x00\x01\xD6", 7), "0x5A answer");
    });
    if (control & 0x08)
        emit dev.opened();

    size_t offset = 0;
    size_t turn = 0;
    bool reopened = false;
    while (offset < length) {
        const size_t wanted = sizes[turn++ % sizeCount];
        const size_t n = (wanted == 0 || wanted > length - offset) ? length - offset : wanted;
        dev.push(stream + offset, int(n));
        offset += n;
        checkPending(*dev.receiveState());
        if ((control & 0x10) && !reopened && offset >= length / 2) {
            reopened = true;
            emit dev.closed();
            emit dev.opened();
        }
    }
    return 0;
}

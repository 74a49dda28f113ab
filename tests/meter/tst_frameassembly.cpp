// SPDX-License-Identifier: MIT
#include "frameassembler.h"
#include "lx5310.h"
#include "meterframes.h"
#include "receivestate.h"
#include "streamdev.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTest>

using namespace meterframes;

namespace {
// The driver with a tap on every frame that assembly hands over.
class FrameTap : public LX5310
{
public:
    explicit FrameTap(SerialDev* dev) : LX5310(dev) {}
    void handleFrame(QByteArray& frame) override
    {
        frames.append(frame);
        LX5310::handleFrame(frame);
    }
    QList<QByteArray> frames;
};

// Frames of several kinds and lengths: a measurement, an identification, a command echo, the
// shortest and the longest frame there is.
QList<QByteArray> sampleFrames()
{
    return {dc(), identification("LX5310"), frame(0x46, QByteArray(1, '\0')),
            frame(0x07, QByteArray()), frame(0x02, QByteArray(124, '\xAB'))};
}

QByteArray joined(const QList<QByteArray>& frames)
{
    QByteArray bytes;
    for (const QByteArray& f : frames)
        bytes += f;
    return bytes;
}

// The longest frame: n = 127, 130 bytes.
QByteArray longestFrame()
{
    return frame(0x05, QByteArray(124, '\xCD'));
}
} // namespace

class TstFrameAssembly : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void wholeFramesInOneRead()
    {
        StreamDev dev;
        FrameTap meter(&dev);
        const QList<QByteArray> frames = sampleFrames();
        dev.feed(joined(frames));
        QCOMPARE(meter.frames, frames);
        QVERIFY(dev.receiveState()->buffer.isEmpty());
        QCOMPARE(dev.receiveState()->step, 0);
        QCOMPARE(dev.receiveState()->frameLength, -1);
    }

    void shortestAndLongestFrames()
    {
        StreamDev dev;
        FrameTap meter(&dev);
        const QByteArray shortest = frame(0x09, QByteArray());
        QCOMPARE(shortest.size(), 6);
        QCOMPARE(longestFrame().size(), FrameAssembler::MaxFrameSize);
        dev.feed(shortest + longestFrame() + shortest);
        QCOMPARE(meter.frames, (QList<QByteArray>{shortest, longestFrame(), shortest}));
    }

    // Every cut of a stream of five frames: each frame is handed over exactly once, in order,
    // as soon as its last byte has arrived.
    void splitAtEveryOffset()
    {
        const QList<QByteArray> frames = sampleFrames();
        const QByteArray stream = joined(frames);
        for (int cut = 1; cut < stream.size(); ++cut) {
            StreamDev dev;
            FrameTap meter(&dev);
            dev.feed(stream.left(cut));
            int complete = 0;
            for (int end = 0; complete < frames.size() && end + frames[complete].size() <= cut;)
                end += frames[complete++].size();
            QVERIFY2(meter.frames == frames.mid(0, complete), qPrintable(QString::number(cut)));
            dev.feed(stream.mid(cut));
            QVERIFY2(meter.frames == frames, qPrintable(QString::number(cut)));
            QVERIFY(dev.receiveState()->buffer.isEmpty());
        }
    }

    void readsOfEverySize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {1, 2, 3, 5, 7, 20, 21, 22, 29, 64, 129, 130, 131, 1024})
            QTest::addRow("%d", size) << size;
    }

    void readsOfEverySize()
    {
        QFETCH(int, size);
        const QList<QByteArray> frames = sampleFrames() + sampleFrames() + sampleFrames();
        StreamDev dev;
        FrameTap meter(&dev);
        dev.feedInChunks(joined(frames), size);
        QCOMPARE(meter.frames, frames);
    }

    void checksumDecides_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("delta");
        QTest::newRow("sum low byte +1") << -1 << 1;
        QTest::newRow("sum low byte -1") << -1 << -1;
        QTest::newRow("sum high byte +1") << -2 << 1;
        QTest::newRow("type byte") << 3 << 1;
        QTest::newRow("value byte") << 9 << 1;
        QTest::newRow("status byte") << 17 << 0x10;
    }

    // A frame whose sum does not match is dropped; the frames around it still arrive.
    void checksumDecides()
    {
        QFETCH(int, offset);
        QFETCH(int, delta);
        QByteArray bad = dc();
        const int at = offset < 0 ? bad.size() + offset : offset;
        bad[at] = char(uint8_t(bad[at]) + delta);
        StreamDev dev;
        FrameTap meter(&dev);
        dev.feed(identification("A") + bad + dc(true));
        QCOMPARE(meter.frames, (QList<QByteArray>{identification("A"), dc(true)}));
    }

    void sumIsSixteenBitsBigEndian()
    {
        // 0xAB + 0xCD + 0x7F + 0x05 + 124 * 0xFF = 0x7D80: both bytes matter;
        // a longer sum wraps at 16 bits.
        const QByteArray big = frame(0x05, QByteArray(124, '\xFF'));
        QCOMPARE(big.right(2), hex("7D80"));
        QCOMPARE(FrameAssembler::checksum(big.constData(), big.size() - 2), quint16(0x7D80));
        QCOMPARE(FrameAssembler::checksum(QByteArray(300, '\xFF').constData(), 300),
                 quint16(300 * 255 % 65536));
        StreamDev dev;
        FrameTap meter(&dev);
        QByteArray swapped = big;
        std::swap(swapped.data()[swapped.size() - 1], swapped.data()[swapped.size() - 2]);
        dev.feed(swapped + big);
        QCOMPARE(meter.frames, QList<QByteArray>{big});
    }

    void garbageAndStrayBytes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("garbage before sync") << hex("0011AB22");
        QTest::newRow("leading 0xCD") << hex("CD");
        QTest::newRow("0xAB 0xAB 0xCD") << hex("ABAB");
        QTest::newRow("stray 0xCD after garbage") << hex("1122CD33");
        QTest::newRow("several stray 0xCD") << hex("CDCD11CDAB00CD");
        QTest::newRow("0xCD 0xAB") << hex("CDAB");
    }

    // A 0xCD that does not follow an 0xAB is dropped with what is before it, and the search goes
    // on in the same read: the frame behind it arrives at once, not after a purge.
    void garbageAndStrayBytes()
    {
        QFETCH(QByteArray, before);
        StreamDev dev;
        FrameTap meter(&dev);
        dev.feed(before + dc());
        QCOMPARE(meter.frames, QList<QByteArray>{dc()});
        QVERIFY(dev.receiveState()->buffer.isEmpty());
        // The same, with the garbage arriving in a read of its own.
        dev.feed(before);
        dev.feed(dc(true));
        QCOMPARE(meter.frames, (QList<QByteArray>{dc(), dc(true)}));
    }

    void syncPairSplitAcrossReads()
    {
        StreamDev dev;
        FrameTap meter(&dev);
        const QByteArray f = dc();
        dev.feed(hex("1122") + f.left(1));
        QCOMPARE(dev.receiveState()->buffer, hex("AB"));
        dev.feed(f.mid(1, 1));
        QCOMPARE(dev.receiveState()->buffer, hex("ABCD"));
        QCOMPARE(dev.receiveState()->step, 1);
        dev.feed(f.mid(2, 5));
        QCOMPARE(dev.receiveState()->step, 2);
        QCOMPARE(dev.receiveState()->frameLength, 18);
        dev.feed(f.mid(7));
        QCOMPARE(meter.frames, QList<QByteArray>{f});
        QCOMPARE(dev.receiveState()->step, 0);
    }

    void impossibleLengthIsNoFrameStart_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {0, 1, 2, 0x80, 0xC0, 0xFF})
            QTest::addRow("n=%d", length) << length;
    }

    // A sync pair with a length below 3 or above 127 starts no frame of ours: the search goes on
    // right after the pair, so the frames behind it arrive in the same read.
    void impossibleLengthIsNoFrameStart()
    {
        QFETCH(int, length);
        StreamDev dev;
        FrameTap meter(&dev);
        QByteArray head = hex("ABCD");
        head.append(char(length));
        dev.feed(head + dc() + identification("X"));
        QCOMPARE(meter.frames, (QList<QByteArray>{dc(), identification("X")}));
        QVERIFY(dev.receiveState()->buffer.isEmpty());
    }

    // A corrupted length byte claims more than its frame. After the failed sum the search resumes
    // right after that frame's sync pair, so none of the good frames it overlapped is lost.
    void corruptLengthDoesNotSwallowFrames()
    {
        QByteArray corrupt = dc();
        corrupt[2] = char(127);
        const QList<QByteArray> good = {dc(true), identification("LX"), dc(), dc(true), dc(), dc()};
        StreamDev dev;
        FrameTap meter(&dev);
        dev.feed(corrupt + joined(good));
        QCOMPARE(meter.frames, good);
        QVERIFY(dev.receiveState()->buffer.isEmpty());

        // In small reads the good frames wait until the claimed 130 bytes are in, then all come.
        StreamDev dev2;
        FrameTap meter2(&dev2);
        dev2.feedInChunks(corrupt + joined(good), 29);
        QCOMPARE(meter2.frames, good);
    }

    // About 190 bytes pile up in the bridge during the pause after a command and come as one read:
    // every complete frame in it is handled, and the unfinished one waits for its rest.
    void burstAfterCommandPause()
    {
        QList<QByteArray> frames;
        for (int i = 0; i < 9; ++i)
            frames.append(i % 2 ? dc(true) : dc());
        const QByteArray next = identification("LX5310");
        QByteArray burst = joined(frames) + next.left(1);
        QCOMPARE(burst.size(), 190);
        StreamDev dev;
        FrameTap meter(&dev);
        dev.feed(burst);
        QCOMPARE(meter.frames, frames);
        dev.feed(next.mid(1));
        QCOMPARE(meter.frames, frames + QList<QByteArray>{next});
    }

    // Whatever arrives, the bytes kept between reads are at most the start of one frame.
    void pendingBytesStayBounded()
    {
        StreamDev dev;
        FrameTap meter(&dev);
        ReceiveState* state = dev.receiveState();
        dev.feed(longestFrame().left(FrameAssembler::MaxFrameSize - 1));
        QCOMPARE(state->buffer.size(), FrameAssembler::MaxFrameSize - 1);
        QCOMPARE(state->step, 2);
        QCOMPARE(state->frameLength, 127);
        dev.feed(longestFrame().right(1));
        QCOMPARE(meter.frames.size(), 1);

        dev.feed(QByteArray(5000, '\x11'));
        QVERIFY(state->buffer.isEmpty());
        dev.feed(QByteArray(5000, '\xAB'));
        QCOMPARE(state->buffer, hex("AB"));
        dev.feed(QByteArray(5000, '\xCD'));
        QVERIFY(state->buffer.isEmpty());

        QRandomGenerator random(2024);
        for (int i = 0; i < 2000; ++i) {
            QByteArray chunk(int(random.bounded(1, 300)), '\0');
            for (char& c : chunk)
                c = char(random.bounded(4) == 0 ? 0xAB + 0x22 * random.bounded(2)
                                                : random.bounded(256));
            if (i % 7 == 0)
                chunk.insert(int(random.bounded(chunk.size())), dc());
            dev.feed(chunk);
            QVERIFY(state->buffer.size() < FrameAssembler::MaxFrameSize);
        }
        // The stream recovers at once: the next frame arrives whole.
        const int before = meter.frames.size();
        dev.feed(QByteArray(FrameAssembler::MaxFrameSize, '\0') + dc());
        QCOMPARE(meter.frames.size(), before + 1);
        QCOMPARE(meter.frames.last(), dc());
    }

    // A receiver of display() that runs the event loop can make the device read again while a
    // read is being handled; those bytes are handled after the current ones, in order.
    void nestedReadKeepsOrder()
    {
        StreamDev dev;
        FrameTap meter(&dev);
        bool nested = false;
        connect(&meter, &Dmm::display, &meter, [&](DmmData* data) {
            delete data;
            if (!nested) {
                nested = true;
                dev.feed(identification("nested") + dc().left(5));
            }
        });
        const QByteArray rest = dc().mid(5);
        dev.feed(dc() + identification("outer"));
        QCOMPARE(meter.frames,
                 (QList<QByteArray>{dc(), identification("outer"), identification("nested")}));
        dev.feed(rest);
        QCOMPARE(meter.frames.size(), 4);
        QCOMPARE(meter.frames.last(), dc());
    }

    // The state left by an earlier driver or connection is picked up where it stopped.
    void pendingStateSurvivesDrivers()
    {
        StreamDev dev;
        {
            FrameTap first(&dev);
            dev.feed(dc().left(10));
        }
        FrameTap second(&dev);
        dev.feed(dc().mid(10));
        QCOMPARE(second.frames, QList<QByteArray>{dc()});
    }
};

QTEST_GUILESS_MAIN(TstFrameAssembly)
#include "tst_frameassembly.moc"

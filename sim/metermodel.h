// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The meter behind the bridge: its function, range and display modes, the front-panel keys and
// the measurement frames it sends. The measured signal wanders slowly with a little noise, from
// a seeded generator, so runs are repeatable.
class MeterModel
{
public:
    enum class Special
    {
        None,
        Overload,
        Error,
        UnknownFunction
    };
    enum Key : quint8
    {
        Hold = 0x46,
        BackLight = 0x47,
        Select = 0x48,
        ManualRange = 0x49,
        AutoRange = 0x4A,
        MaxMin = 0x4B,
        ExitMaxMin = 0x4C,
        Rel = 0x4D,
        DValue = 0x4E,
        QValue = 0x4F,
        ExitDqr = 0x50,
        RValue = 0x51
    };

    explicit MeterModel(quint32 seed = 12345);

    bool setFunction(int code, int range);
    bool setRange(int range);
    bool setTestFrequency(int code);
    void setSel(bool on) { sel = on; }
    void setIdText(const QString& text) { idText = text; }

    // Applies a front-panel key; returns false for codes the meter does not know.
    bool press(quint8 key);

    // The identification frame (type 0x00), the answer to the opening frame.
    QByteArray idFrame() const;
    // The next measurement frame (type 0x02, 21 bytes); advances the signal.
    QByteArray nextFrame(Special special = Special::None);

    QString stateLine() const;

private:
    struct Shown
    {
        double value = 0;
        bool negative = false;
        bool overload = false;
        bool error = false;
    };

    double sample();
    double displayed(double raw);
    QByteArray valueText(const Shown& shown) const;
    QByteArray statusBytes(const Shown& shown) const;
    void changeFunction(int code);
    int selectNext() const;
    double uniform();

    int code = 1;
    int range = 1;
    bool hold = false;
    bool rel = false;
    bool manual = false;
    bool backLight = false;
    int maxMin = 0; // 0 off, 1 showing MAX, 2 showing MIN
    double relRef = 0;
    double maxSeen = 0;
    double minSeen = 0;
    double lastShown = 0;
    int testFrequency = 1; // 0 100 Hz, 1 1 kHz, 2 10 kHz
    bool sel = true;
    quint32 rng;
    quint64 tick = 0;
    QString idText = QStringLiteral("LX5310 V1.0");
};

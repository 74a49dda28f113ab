// SPDX-License-Identifier: MIT
#pragma once

#include "dmm.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

struct CmdItem;
struct RangeItem;
class QTimerEvent;

// Driver of the LX5310 meter: assembles its frames, decodes measurements into DmmData records,
// answers its identification, sends its front-panel commands and paces recording with a
// sample timer.
class LX5310 : public Dmm
{
    Q_OBJECT
public:
    // Command codes the driver sends by itself (the front-panel ones are in commands()).
    static constexpr uint8_t CmdOpen = 0x58;        // 'X', once the link is open
    static constexpr uint8_t CmdAcknowledge = 0x5A; // 'Z', after an identification frame
    // Frame types from the meter.
    static constexpr uint8_t TypeDeviceId = 0x00;
    static constexpr uint8_t TypeMeasurement = 0x02;

    explicit LX5310(SerialDev* dev, QObject* parent = nullptr);
    ~LX5310() override;

    void handleFrame(QByteArray& frame) override;

    // The front-panel commands in toolbar order; the driver keeps them.
    QList<CmdItem*> commands() const { return cmdList; }
    // true when the device took the whole frame.
    bool sendCommand(uint8_t code, const QByteArray& payload);
    static QByteArray buildFrame(uint8_t code, const QByteArray& payload);
    // The row of a function and range code; out stays untouched when there is none.
    bool findItem(uint8_t code, uint8_t rangeCode, RangeItem*& out) const;
    const QList<RangeItem*>& rows() const { return rangeItems; }

    // Interval of the sample timer in ms; 0 or less runs no timer (see receive()).
    void setSampleRate(int ms);
    int sampleRate() const { return sampleRate_; }
    void setSamplePoints(int points) { samplePoints_ = points; }
    int samplePoints() const { return samplePoints_; }
    void setSkipRepeat(bool skip) { skipRepeat_ = skip; }
    bool skipRepeat() const { return skipRepeat_; }
    // 0 while no sample timer runs.
    int sampleTimerId() const { return sampleTimerId_; }

signals:
    void sigDeviceID(QString ID);

public slots:
    void slotSerialDevRead(QByteArray& data) override;
    void slotSerialDevOpend() override;
    void slotSerialDevClosed() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void buildCommands();
    void buildTable();
    void receive(const QByteArray& chunk);
    void handleMeasurement(const QByteArray& frame);
    void handleDeviceId(const QByteArray& frame);
    void restartSampleTimer();
    void stopSampleTimer();

    QByteArray txFrame;           // the last frame sent
    QList<CmdItem*> cmdList;      // owned
    QList<RangeItem*> rangeItems; // owned; records point into it
    bool sampleDue = true;        // the next measurement may become a record
    bool skipRepeat_ = false;
    int32_t sampleRate_ = 0;
    int32_t samplePoints_ = 0;
    int sampleTimerId_ = 0;

    // Bit 0 of byte 8 of the last measurement that passed the sample gate. Kept per driver.
    bool lastByte8Bit = false;
    bool linkOpen = false;  // between the device's opened() and closed()
    bool receiving = false; // inside slotSerialDevRead
    QByteArray deferred;    // reads that arrived while a record was being handled
    QByteArray rxFrame;     // the frame being handled; its storage is reused
};

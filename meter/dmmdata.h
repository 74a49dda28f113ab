// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>

struct RangeItem;

// One decoded reading. Created by the driver and handed over with display(); whoever receives
// it owns it. Never changed after it was emitted.
class DmmData : public QObject
{
    Q_OBJECT
public:
    explicit DmmData(const QByteArray& frame, QObject* parent = nullptr);

    // Stores the 20-bit status word and derives every flag from it.
    void setStatus(uint32_t status);
    void setItem(const RangeItem* item) { item_ = item; }
    // Needs setStatus() and setItem() first: err, ol and the range decide the value.
    void setValueText(const QString& text);
    void setTime(const QDateTime& time) { time_ = time; }

    const QByteArray& frame() const { return frame_; }
    const RangeItem* item() const { return item_; }
    double value() const { return value_; }
    // True when value() is a measured number: not "Err", not an overload, and the text
    // converted (otherwise value() is a stand-in: 0.0 or the range's full scale).
    bool hasNumber() const { return hasNumber_; }
    QString valueText() const { return valueText_; }
    QDateTime time() const { return time_; }
    uint32_t status() const { return status_; }

    bool isHold() const { return hold_; }
    bool isHV() const { return hv_; }
    bool isOL() const { return ol_; }
    bool isNegative() const { return negative_; }
    bool isRel() const { return rel_; }
    bool isManualRange() const { return manualRange_; }
    bool isMax() const { return max_; }
    bool isMin() const { return min_; }
    bool isErr() const { return err_; }
    int olDotPos() const { return olDotPos_; }
    bool isSel() const { return sel_; }
    bool diodeFlag1() const { return diodeFlag1_; }
    bool diodeFlag2() const { return diodeFlag2_; }
    // Status bits 4-5 of the LCR functions: 0 = 100 Hz, 1 = 1 kHz, 2 = 10 kHz, 3 = none.
    int testFrequency() const { return int((status_ >> 4) & 0x3); }

private:
    QByteArray frame_;
    const RangeItem* item_ = nullptr; // not owned
    double value_ = 0.0;
    bool hasNumber_ = false;
    QString valueText_;
    QDateTime time_;
    uint32_t status_ = 0;
    bool hold_ = false;
    bool hv_ = false;
    bool ol_ = false;
    bool negative_ = false;
    bool rel_ = false;
    bool manualRange_ = false;
    bool max_ = false;
    bool min_ = false;
    bool err_ = false;
    int32_t olDotPos_ = 0;
    bool sel_ = false;
    bool diodeFlag1_ = false;
    bool diodeFlag2_ = false;
};

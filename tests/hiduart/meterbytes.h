// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

// The meter's frames as the tests build and check them, written apart from the simulator's code.
namespace meterbytes {

constexpr int MeasurementSize = 21;

// AB CD, length, type, payload, 16-bit byte sum high byte first.
QByteArray frame(quint8 type, const QByteArray& payload);
// A front-panel command: its code with the one-byte payload 0.
QByteArray command(quint8 code);
// Splits bytes into frames with correct checksums; false when anything else is found.
bool split(const QByteArray& bytes, QList<QByteArray>* frames);
bool checksumOk(const QByteArray& frame);

} // namespace meterbytes

// SPDX-License-Identifier: MIT
#include "dmm.h"

#include "serialdev.h"

Dmm::Dmm(SerialDev* dev, QObject* parent) : QObject(parent), serialDev_(dev)
{
    if (!dev)
        return;
    // Made while only the Dmm part exists: the virtual slots still reach the concrete driver.
    connect(dev, SIGNAL(opened()), this, SLOT(slotSerialDevOpend()));
    connect(dev, SIGNAL(closed()), this, SLOT(slotSerialDevClosed()));
    // The chunk is a reference into the device, valid only during the emission: never queued.
    connect(dev, SIGNAL(read(QByteArray&)), this, SLOT(slotSerialDevRead(QByteArray&)),
            Qt::DirectConnection);
}

bool Dmm::open()
{
    if (!serialDev_ || serialDev_->isOpened())
        return false;
    return serialDev_->open();
}

void Dmm::close()
{
    if (serialDev_ && serialDev_->isOpened())
        serialDev_->close();
}

void Dmm::slotSerialDevOpend()
{
    emit opened();
}

void Dmm::slotSerialDevClosed()
{
    emit closed();
}

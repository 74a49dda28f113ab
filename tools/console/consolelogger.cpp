#include "consolelogger.h"

#include "cp2110.h"
#include "dmmdata.h"
#include "lx5310.h"
#include "rangeitem.h"

#include <QCoreApplication>
#include <QStringList>

ConsoleLogger::ConsoleLogger(const QString& libraryPath, int sampleRateMs, int maxReadings)
    : device(new CP2110(libraryPath, nullptr)), dmm(new LX5310(device.get(), nullptr)), out(stdout),
      maxReadings(maxReadings)
{
    dmm->setSampleRate(sampleRateMs);
    connect(dmm.get(), SIGNAL(display(DmmData*)), this, SLOT(slotDisplay(DmmData*)));
    connect(dmm.get(), SIGNAL(sigDeviceID(QString)), this, SLOT(slotDeviceID(QString)));
    connect(dmm.get(), SIGNAL(closed()), this, SLOT(slotClosed()));
}

ConsoleLogger::~ConsoleLogger()
{
    dmm->close();
}

bool ConsoleLogger::start()
{
    if (device->devices().isEmpty()) {
        out << "No CP2110 bridge found. Plug in the meter, or start the virtual meter "
               "(lx5310-sim) first."
            << Qt::endl;
        return false;
    }
    if (!dmm->open()) {
        out << "The bridge would not open (permissions? see README)." << Qt::endl;
        return false;
    }
    out << "Connected; waiting for readings." << Qt::endl;
    return true;
}

void ConsoleLogger::slotDisplay(DmmData* data)
{
    out << describe(*data) << Qt::endl;
    delete data; // the receiver owns each record
    if (maxReadings > 0 && ++readings >= maxReadings)
        QCoreApplication::exit(0);
}

void ConsoleLogger::slotDeviceID(QString id)
{
    out << "Device ID: " << id << Qt::endl;
}

void ConsoleLogger::slotClosed()
{
    out << "Disconnected." << Qt::endl;
    QCoreApplication::exit(2);
}

QString ConsoleLogger::describe(const DmmData& data) const
{
    QStringList flags;
    if (data.isHold())
        flags << "HOLD";
    if (data.isRel())
        flags << "REL";
    if (data.isMax())
        flags << "MAX";
    if (data.isMin())
        flags << "MIN";
    if (data.isHV())
        flags << "HV";
    flags << (data.isManualRange() ? "MANUAL" : "AUTO RANGE");
    const RangeItem* item = data.item();
    return QStringLiteral("%1  %2  %3%4  [%5]")
        .arg(data.time().toString("hh:mm:ss.zzz"), item ? item->function : QString(),
             data.valueText(), item ? item->unit : QString(), flags.join(' '));
}

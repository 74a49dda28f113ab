// SPDX-License-Identifier: MIT
#include "cp2110.h"

#include "hiduartentrypoints.h"
#include "usbnotification.h"

#include <cstring>

namespace {

// Upper bound on the bridges listed, against a library that reports an absurd count.
constexpr quint32 MaxBridges = 256;
constexpr quint32 ReadTimeoutMs = 0; // a read returns at once with what has arrived
constexpr quint32 WriteTimeoutMs = 500;

// The library's string buffers need not be NUL-terminated: never look past their end.
QString boundedString(const char* buffer, size_t size)
{
    return QString::fromUtf8(buffer, int(strnlen(buffer, size)));
}

// Statuses of a read that say the bridge itself is gone (unplugged, or a virtual meter died),
// as opposed to a read that merely timed out with fewer bytes than asked.
bool meansBridgeGone(int status)
{
    switch (status) {
    case HID_UART_DEVICE_NOT_FOUND:
    case HID_UART_INVALID_HANDLE:
    case HID_UART_INVALID_DEVICE_OBJECT:
    case HID_UART_READ_ERROR:
    case HID_UART_DEVICE_IO_FAILED:
    case HID_UART_DEVICE_ACCESS_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

// Tells the owner's thread, from the worker, that a background open is done.
class OpenDone : public QObject
{
    Q_OBJECT
signals:
    void done();
};

struct CP2110::PendingOpen
{
    OpenDone relay;
    HidUartDevice device;
    std::thread worker;
    void* handle = nullptr; // written by the worker before it posts finishOpen()
    int status = HID_UART_SUCCESS;
    bool cancelled = false; // closed while opening: the handle is released, no signal
};

CP2110::CP2110(const QString& libraryPath, QObject* parent)
    : SerialDev(parent), libraryPath(libraryPath), api(new HidUartEntryPoints)
{
    loadLibrary();
    enumerateDevices(); // nobody is connected yet: owners read devices() afterwards
    notifier.reset(new USBNotification(this));
    connect(notifier.get(), SIGNAL(removed()), this, SLOT(slotUsbRemoved()));
    connect(notifier.get(), SIGNAL(arrival()), this, SLOT(slotUsbArrival()));
}

CP2110::~CP2110()
{
    notifier.reset();
    if (pending) {
        pending->worker.join(); // bounded by the library's own open deadlines
        if (pending->handle && api->Close)
            api->Close(pending->handle);
        pending.reset();
    }
    // Owners close first; a bridge still open here is only released, without signals.
    if (deviceHandle && api->Close)
        api->Close(deviceHandle);
    deviceHandle = nullptr;
}

bool CP2110::loadLibrary()
{
    return api->resolve(libraryPath) && api->usable();
}

bool CP2110::libraryUsable() const
{
    return api->usable();
}

bool CP2110::enumerateDevices()
{
    // Not while opening either: the worker's device number indexes the current list.
    if (isOpened() || pending)
        return false;
    deviceList.clear();
    if (!libraryUsable())
        return false;
    quint32 count = 0;
    if (api->GetNumDevices(&count, Vid, Pid) != HID_UART_SUCCESS)
        return false;
    count = qMin(count, MaxBridges);

    // Cleared once: a query that fails leaves the previous index's string in place.
    char serial[HID_UART_DEVICE_STRLEN];
    char path[HID_UART_PATH_STRLEN];
    memset(serial, 0, sizeof serial);
    memset(path, 0, sizeof path);
    for (quint32 index = 0; index < count; ++index) {
        api->GetString(index, Vid, Pid, serial, HID_UART_GET_SERIAL_STR);
        api->GetString(index, Vid, Pid, path, HID_UART_GET_PATH_STR);
        HidUartDevice device;
        device.deviceNum = index;
        device.serial = boundedString(serial, sizeof serial);
        device.path = boundedString(path, sizeof path);
        if (device.serial.isEmpty() || device.path.isEmpty())
            continue;
        deviceList.append(device);
    }
    emit usbRefreshed(deviceList.size());
    return true;
}

const HidUartDevice* CP2110::findDevice(const QString& serial) const
{
    for (const HidUartDevice& device : deviceList)
        if (serial.isEmpty() || device.serial == serial)
            return &device;
    return nullptr;
}

bool CP2110::open()
{
    if (const HidUartDevice* device = findDevice(wantedSerial))
        return openDevice(*device);
    openStatus = HID_UART_DEVICE_NOT_FOUND;
    return false;
}

bool CP2110::openSerial(const QString& serial)
{
    if (const HidUartDevice* device = serial.isEmpty() ? nullptr : findDevice(serial))
        return openDevice(*device);
    openStatus = HID_UART_DEVICE_NOT_FOUND;
    return false;
}

bool CP2110::openDevice(const HidUartDevice& device)
{
    if (isOpened() || pending || !libraryUsable())
        return false;
    void* handle = nullptr;
    openStatus = api->Open(&handle, device.deviceNum, device.vid, device.pid);
    if (openStatus != HID_UART_SUCCESS || !handle) {
        if (openStatus == HID_UART_SUCCESS)
            openStatus = HID_UART_INVALID_HANDLE;
        return false;
    }
    deviceHandle = handle;
    openedDevicePath = device.path;
    openedDeviceSerial = device.serial;
    configureBridge(deviceHandle);
    return SerialDev::open();
}

bool CP2110::openInBackground(const QString& serial)
{
    if (isOpened() || pending || !libraryUsable())
        return false;
    const HidUartDevice* device = findDevice(serial.isEmpty() ? wantedSerial : serial);
    if (!device) {
        openStatus = HID_UART_DEVICE_NOT_FOUND;
        return false;
    }
    pending = std::make_unique<PendingOpen>();
    pending->device = *device;
    PendingOpen* job = pending.get();
    connect(&job->relay, &OpenDone::done, this, &CP2110::finishOpen, Qt::QueuedConnection);
    job->worker = std::thread([this, job] {
        void* handle = nullptr;
        int status = api->Open(&handle, job->device.deviceNum, job->device.vid, job->device.pid);
        if (status == HID_UART_SUCCESS && handle)
            configureBridge(handle);
        else if (status == HID_UART_SUCCESS)
            status = HID_UART_INVALID_HANDLE;
        job->handle = handle;
        job->status = status;
        emit job->relay.done(); // queued to this object's thread; the destructor joins us first
    });
    return true;
}

void CP2110::finishOpen()
{
    if (!pending)
        return;
    pending->worker.join();
    const std::unique_ptr<PendingOpen> job = std::move(pending);
    openStatus = job->status;
    if (job->cancelled || openStatus != HID_UART_SUCCESS) {
        if (job->handle)
            api->Close(job->handle);
        enumerateDevices(); // hot-plug events were not followed while opening
        if (!job->cancelled)
            emit openFailed(openStatus);
        return;
    }
    deviceHandle = job->handle;
    openedDevicePath = job->device.path;
    openedDeviceSerial = job->device.serial;
    SerialDev::open();
}

// The statuses are not examined: a bridge that refuses its configuration still carries bytes.
// Touches only constants and the library, so a background open may call it on its worker.
void CP2110::configureBridge(void* handle)
{
    api->SetUartConfig(handle, baudRate, dataBits, parity, stopBits, flowControl);
    api->SetTimeouts(handle, ReadTimeoutMs, WriteTimeoutMs);
    api->FlushBuffers(handle, 1, 1);
}

void CP2110::close()
{
    if (pending)
        pending->cancelled = true;
    // The bridge closes before the read thread stops: the thread never calls the library.
    if (isOpened() && deviceHandle)
        api->Close(deviceHandle);
    deviceHandle = nullptr;
    openedDevicePath.clear();
    openedDeviceSerial.clear();
    SerialDev::close();
}

int CP2110::write(const QByteArray& data)
{
    if (!isOpened() || !deviceHandle)
        return ClosedStatus;
    // The library takes a non-const pointer: hand it our own copy, never the caller's bytes.
    QByteArray bytes = data;
    quint32 written = 0;
    return api->Write(deviceHandle, reinterpret_cast<uint8_t*>(bytes.data()), quint32(bytes.size()),
                      &written);
}

void CP2110::readData()
{
    if (!deviceHandle)
        return; // a poll still queued after close()
    // A receiver of read() that spins a nested event loop would re-enter here with the mutex
    // held; leave the bytes in the bridge for the next poll instead of deadlocking.
    if (!readMutex.tryLock())
        return;
    uint8_t chunk[ReadChunkSize];
    memset(chunk, 0, sizeof chunk);
    quint32 count = 0;
    const int status = api->Read(deviceHandle, chunk, ReadChunkSize, &count);
    count = qMin(count, ReadChunkSize); // a library may claim more than it could have written
    if (count > 0) {
        readBuffer = QByteArray(reinterpret_cast<const char*>(chunk), int(count));
        emit read(readBuffer);
    }
    readMutex.unlock();
    if (deviceHandle && meansBridgeGone(status))
        bridgeLost();
}

// The bridge vanished under an open handle: end up closed and reopenable, as after an unplug.
void CP2110::bridgeLost()
{
    slotUsbRemoved();
}

void CP2110::slotUsbRemoved()
{
    close();
    emit usbRemoved();
    enumerateDevices(); // drop the vanished bridge, so the connect action follows
}

void CP2110::slotUsbArrival()
{
    emit usbArrival();
    enumerateDevices(); // refused while open; otherwise the new bridge becomes reachable
}

#include "cp2110.moc"

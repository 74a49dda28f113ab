// SPDX-License-Identifier: MIT
#include "bridgefixture.h"

#include <QDeadlineTimer>
#include <QTest>

bool BridgeFixture::setUp()
{
    tmp = std::make_unique<QTemporaryDir>();
    if (!tmp->isValid())
        return false;
    dir = tmp->filePath(QStringLiteral("virtual"));
    // The library is pointed at this subfolder through the environment, while each simulator gets
    // the same path through --dir in startSim, so a test sees only its own bridges.
    qputenv("HIDUART_VIRTUAL_DIR", dir.toLocal8Bit());
    return true;
}

bool BridgeFixture::tearDown()
{
    if (dev)
        HidUart_Close(dev);
    dev = nullptr;
    bool clean = true;
    // Written as quit() && clean rather than clean && quit(), so every simulator is asked to quit
    // even after an earlier one failed.
    for (const auto& sim : sims)
        clean = sim->quit() && clean;
    sims.clear();
    tmp.reset();
    return clean;
}

SimProcess* BridgeFixture::startSim(const QStringList& args)
{
    // Stored before starting, so a simulator that fails to start is still owned by sims and ended
    // in tearDown.
    sims.push_back(std::make_unique<SimProcess>());
    if (!sims.back()->start(dir, args))
        return nullptr;
    return sims.back().get();
}

HID_UART_DEVICE BridgeFixture::openFirst(uint32_t readTimeoutMs)
{
    uint32_t n = 0;
    if (HidUart_GetNumDevices(&n, Vid, Pid) != HID_UART_SUCCESS || n < 1)
        return nullptr;
    HID_UART_DEVICE d = nullptr;
    if (HidUart_Open(&d, 0, Vid, Pid) != HID_UART_SUCCESS)
        return nullptr;
    HidUart_SetUartConfig(d, 9600, HID_UART_EIGHT_DATA_BITS, HID_UART_NO_PARITY,
                          HID_UART_SHORT_STOP_BIT, HID_UART_NO_FLOW_CONTROL);
    HidUart_SetTimeouts(d, readTimeoutMs, 1000);
    // A round trip on the bridge's socket: once answered, the meter side runs at 9600 8N1, before
    // any command the test sends on the simulator's standard input.
    uint32_t baud = 0;
    uint8_t bits, parity, stop, flow;
    // The result of the set call is not checked. Reading the configuration back and requiring baud
    // 9600 is what confirms it.
    if (HidUart_GetUartConfig(d, &baud, &bits, &parity, &stop, &flow) != HID_UART_SUCCESS ||
        baud != 9600) {
        HidUart_Close(d);
        return nullptr;
    }
    // The handle is returned, not stored in dev. The caller assigns it so that tearDown closes it.
    return d;
}

QByteArray BridgeFixture::readExactly(uint32_t n)
{
    std::vector<uint8_t> buf(n);
    uint32_t got = 0;
    const int status = HidUart_Read(dev, buf.data(), n, &got);
    if (status != HID_UART_SUCCESS)
        qInfo("read of %u bytes: status %d after %u bytes", n, status, got);
    // A partial read counts as a failure: the bytes already received are logged only as a count
    // and then dropped.
    return status == HID_UART_SUCCESS ? bytesOf(buf.data(), got) : QByteArray();
}

QByteArray BridgeFixture::readUntil(int total, uint32_t ask)
{
    QByteArray all;
    QDeadlineTimer deadline(5000);
    while (all.size() < total && !deadline.hasExpired()) {
        // With ask set, each read has that size even near the end, so the result can pass total.
        // For example, total 21 with ask 8 reads 8, 8 and 8 and returns 24 bytes.
        const uint32_t n = ask ? ask : uint32_t(total - all.size());
        std::vector<uint8_t> buf(n);
        uint32_t got = 0;
        const int status = HidUart_Read(dev, buf.data(), n, &got);
        // Success must mean got == n, and a time-out must mean fewer bytes. Any other status, or
        // more bytes than asked for, yields "bad read".
        if (got > n || (status != HID_UART_SUCCESS && status != HID_UART_READ_TIMED_OUT) ||
            (status == HID_UART_SUCCESS) != (got == n))
            return QByteArray("bad read");
        all += bytesOf(buf.data(), got);
        // An empty timed-out read waits 5 ms with the event loop running instead of spinning.
        if (got == 0)
            QTest::qWait(5);
    }
    return all;
}

QByteArray BridgeFixture::bytesOf(const uint8_t* p, uint32_t n)
{
    return QByteArray(reinterpret_cast<const char*>(p), int(n));
}

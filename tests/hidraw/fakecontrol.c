// SPDX-License-Identifier: MIT
/* The tests' side of the fake: plugging, feeding input and reading back what was sent. */
#include "fakestate.h"

#include <string.h>
#include <time.h>

// fakeLock guards every global here and every slot. fakeChanged is broadcast whenever presence,
// queued input or the number of waiting readers changes, so both waits (in wait_input and
// fake_hid_wait_for_reader) re-check their condition after waking.
pthread_mutex_t fakeLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t fakeChanged = PTHREAD_COND_INITIALIZER;
// The index into this table is the slot number the tests pass around; slot_device accepts only
// slots marked used.
fake_device fakeDevices[FAKE_HID_MAX_DEVICES];
// One flag per call kind, set by fake_hid_fail_next and cleared by fake_take_failure, so only the
// next call of that kind fails.
int fakeFailNext[FAKE_HID_CALL_COUNT];
// Counts feature reports sent or requested with a forbidden ID; such reports are counted instead
// of being answered.
int fakeForbidden;
int fakeInitCalls;
// The number of callers inside enter_global now; fakeGlobalOverlaps counts entries made while
// another caller was already inside.
int fakeGlobalActive;
int fakeGlobalOverlaps;

// Brings a device to the state it has when added or replugged: UART off, default configuration,
// zero status, empty input queue and no pending unplug. The -1 never triggers, since hid_write
// counts down only positive values. A version set by fake_hid_set_version is lost here.
void fake_power_on(fake_device* d)
{
    static const uint8_t defaultConfig[8] = {0x00, 0x00, 0x4B, 0x00, 0, 0, 3, 0}; /* 19200 8N1 */
    d->uartEnabled = 0;
    memcpy(d->config, defaultConfig, sizeof d->config);
    memset(d->status, 0, sizeof d->status);
    d->version[0] = 0x0A;
    d->version[1] = 0x01;
    // Emptying the queue drops input fed before an unplug, so a replugged device never delivers
    // it.
    d->inputHead = 0;
    d->inputCount = 0;
    d->writesBeforeUnplug = -1;
}

// Once FAKE_LOG reports are held, further ones are dropped without notice, so the logged counts
// stop at FAKE_LOG. A report longer than FAKE_HID_REPORT_SIZE is cut to that size.
void fake_log_add(fake_log* log, const uint8_t* bytes, size_t len)
{
    if (log->count == FAKE_LOG)
        return;
    fake_report* r = &log->reports[log->count++];
    r->len = len < FAKE_HID_REPORT_SIZE ? len : FAKE_HID_REPORT_SIZE;
    memcpy(r->bytes, bytes, r->len);
}

// Reports an armed failure once and disarms it. Callers hold fakeLock.
int fake_take_failure(fake_hid_call call)
{
    if (!fakeFailNext[call])
        return 0;
    fakeFailNext[call] = 0;
    return 1;
}

// Gives NULL for out-of-range or unused slots, which callers turn into a no-op, 0 or -1. Presence
// is not checked here.
static fake_device* slot_device(int slot)
{
    return slot >= 0 && slot < FAKE_HID_MAX_DEVICES && fakeDevices[slot].used ? &fakeDevices[slot]
                                                                              : NULL;
}

// A NULL source becomes an empty string. wcsncpy leaves a long string unterminated, hence the
// explicit terminator.
static void copy_wide(wchar_t* dst, const wchar_t* src)
{
    wcsncpy(dst, src ? src : L"", FAKE_STRING - 1);
    dst[FAKE_STRING - 1] = L'\0';
}

void fake_hid_reset(void)
{
    pthread_mutex_lock(&fakeLock);
    for (int i = 0; i < FAKE_HID_MAX_DEVICES; ++i) {
        /* A handle the library still holds must keep finding its slot dead, not reused. */
        unsigned generation = fakeDevices[i].generation + 1;
        // openHandles is kept as well, so a later hid_close still balances its count and
        // fake_hid_add skips slots the library holds.
        int openHandles = fakeDevices[i].openHandles;
        memset(&fakeDevices[i], 0, sizeof fakeDevices[i]);
        fakeDevices[i].generation = generation;
        fakeDevices[i].openHandles = openHandles;
    }
    memset(fakeFailNext, 0, sizeof fakeFailNext);
    fakeForbidden = 0;
    // Wakes readers blocked in wait_input so they find their handle dead and return. fakeInitCalls
    // and the overlap counters are not reset here.
    pthread_cond_broadcast(&fakeChanged);
    pthread_mutex_unlock(&fakeLock);
}

// Takes the first slot that is neither used nor still held by an open handle, and returns -1 when
// there is none.
int fake_hid_add(const fake_hid_desc* desc)
{
    int slot = -1;
    pthread_mutex_lock(&fakeLock);
    for (int i = 0; i < FAKE_HID_MAX_DEVICES && slot < 0; ++i) {
        fake_device* d = &fakeDevices[i];
        if (d->used || d->openHandles > 0)
            continue;
        slot = i;
        d->used = 1;
        d->present = 1;
        d->vid = desc->vid;
        d->pid = desc->pid;
        d->release = desc->release;
        strncpy(d->path, desc->path, sizeof d->path - 1);
        // Remembers a NULL serial apart from an empty one, so new_info can report NULL.
        d->serialNull = desc->serial == NULL;
        copy_wide(d->serial, desc->serial);
        copy_wide(d->manufacturer, desc->manufacturer);
        copy_wide(d->product, desc->product);
        fake_power_on(d);
    }
    pthread_mutex_unlock(&fakeLock);
    return slot;
}

// Power-on happens only on the change to present, so replugging a present device keeps its state.
// An unplug bumps the generation, so handles opened before it stay dead even after a replug, and
// the library must open the device again.
static void set_present(int slot, int present)
{
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    if (d) {
        if (present && !d->present)
            fake_power_on(d);
        if (d->present && !present)
            ++d->generation;
        d->present = present;
        pthread_cond_broadcast(&fakeChanged);
    }
    pthread_mutex_unlock(&fakeLock);
}

void fake_hid_unplug(int slot)
{
    set_present(slot, 0);
}

void fake_hid_replug(int slot)
{
    set_present(slot, 1);
}

// The reports-th successful hid_write from now on unplugs the device. A value of 0 or below never
// does.
void fake_hid_unplug_after_writes(int slot, int reports)
{
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    if (d)
        d->writesBeforeUnplug = reports;
    pthread_mutex_unlock(&fakeLock);
}

void fake_hid_fail_next(fake_hid_call call)
{
    pthread_mutex_lock(&fakeLock);
    fakeFailNext[call] = 1;
    pthread_mutex_unlock(&fakeLock);
}

// Returns 1 when the report was queued. It is dropped when the slot is unknown, unplugged or has
// its UART off, when FAKE_QUEUE reports are already waiting, or when it is longer than a report.
// The new entry goes behind the oldest one, at (inputHead + inputCount) modulo FAKE_QUEUE.
int fake_hid_receive(int slot, const uint8_t* report, size_t len)
{
    int queued = 0;
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    /* A disabled UART takes nothing from the line. */
    if (d && d->present && d->uartEnabled && d->inputCount < FAKE_QUEUE &&
        len <= FAKE_HID_REPORT_SIZE) {
        fake_report* r = &d->input[(d->inputHead + d->inputCount++) % FAKE_QUEUE];
        memcpy(r->bytes, report, len);
        r->len = len;
        queued = 1;
        pthread_cond_broadcast(&fakeChanged);
    }
    pthread_mutex_unlock(&fakeLock);
    return queued;
}

int fake_hid_pending_input(int slot)
{
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    int n = d ? d->inputCount : 0;
    pthread_mutex_unlock(&fakeLock);
    return n;
}

// Lets a test feed input or unplug only once a read is blocked in wait_input. Returns 1 when a
// reader waits, and 0 on timeout or an unknown slot. CLOCK_REALTIME is the clock a default
// condition variable measures.
int fake_hid_wait_for_reader(int slot)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 10; /* only a guard against a read that never blocks */
    int rc = 0;
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    // Any nonzero result ends the loop, ETIMEDOUT included.
    while (d && d->readersWaiting == 0 && rc == 0)
        rc = pthread_cond_timedwait(&fakeChanged, &fakeLock, &until);
    int waiting = d && d->readersWaiting > 0;
    pthread_mutex_unlock(&fakeLock);
    return waiting;
}

/* Reads one int field of a slot under the lock. */
#define FAKE_GETTER(name, expr)                                                                    \
    int name(int slot)                                                                             \
    {                                                                                              \
        pthread_mutex_lock(&fakeLock);                                                             \
        fake_device* d = slot_device(slot);                                                        \
        int v = d ? (expr) : -1;                                                                   \
        pthread_mutex_unlock(&fakeLock);                                                           \
        return v;                                                                                  \
    }

// An unknown slot gives -1, apart from any count. For the read timeout, -1 may also be a blocking
// hid_read.
FAKE_GETTER(fake_hid_last_read_timeout, d->lastReadTimeout)
FAKE_GETTER(fake_hid_output_count, d->output.count)
FAKE_GETTER(fake_hid_feature_count, d->features.count)
FAKE_GETTER(fake_hid_uart_enabled, d->uartEnabled)
FAKE_GETTER(fake_hid_open_handles, d->openHandles)

static size_t copy_logged(int slot, int i, uint8_t* out, int features)
{
    // Gives 0 for an unknown slot or an index outside the log. `out` must hold
    // FAKE_HID_REPORT_SIZE bytes, the most fake_log_add keeps.
    size_t n = 0;
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    const fake_log* log = d ? (features ? &d->features : &d->output) : NULL;
    if (log && i >= 0 && i < log->count) {
        n = log->reports[i].len;
        memcpy(out, log->reports[i].bytes, n);
    }
    pthread_mutex_unlock(&fakeLock);
    return n;
}

size_t fake_hid_output_report(int slot, int i, uint8_t out[FAKE_HID_REPORT_SIZE])
{
    return copy_logged(slot, i, out, 0);
}

size_t fake_hid_feature_report(int slot, int i, uint8_t out[FAKE_HID_REPORT_SIZE])
{
    return copy_logged(slot, i, out, 1);
}

int fake_hid_forbidden_count(void)
{
    pthread_mutex_lock(&fakeLock);
    int n = fakeForbidden;
    pthread_mutex_unlock(&fakeLock);
    return n;
}

// The number of times a caller entered enter_global while another caller was inside it.
int fake_hid_global_overlaps(void)
{
    pthread_mutex_lock(&fakeLock);
    int n = fakeGlobalOverlaps;
    pthread_mutex_unlock(&fakeLock);
    return n;
}

int fake_hid_init_calls(void)
{
    pthread_mutex_lock(&fakeLock);
    int n = fakeInitCalls;
    pthread_mutex_unlock(&fakeLock);
    return n;
}

// With ignore set, the 0x41 feature report still succeeds but leaves uartEnabled unchanged, so
// input stays rejected if the UART was off.
void fake_hid_ignore_enable(int slot, int ignore)
{
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    if (d)
        d->ignoreEnable = ignore;
    pthread_mutex_unlock(&fakeLock);
}

// FIFO counts are stored high byte first: txFifo 0x0102 gives bytes 0x01, 0x02. The errors byte
// lands at status[4], which reading report 0x42 clears.
void fake_hid_set_status(int slot, uint16_t txFifo, uint16_t rxFifo, uint8_t errors,
                         uint8_t lineBreak)
{
    const uint8_t status[6] = {(uint8_t)(txFifo >> 8), (uint8_t)txFifo, (uint8_t)(rxFifo >> 8),
                               (uint8_t)rxFifo,        errors,          lineBreak};
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    if (d)
        memcpy(d->status, status, sizeof status);
    pthread_mutex_unlock(&fakeLock);
}

// Makes a get of report `id` return only `len` bytes when that is fewer than the full report. A
// len of 0 turns this off.
void fake_hid_short_feature(int slot, uint8_t id, int len)
{
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    if (d) {
        d->shortId = id;
        d->shortLen = len;
    }
    pthread_mutex_unlock(&fakeLock);
}

// Answered by feature report 0x46 until the next power-on restores the defaults.
void fake_hid_set_version(int slot, uint8_t partNumber, uint8_t version)
{
    pthread_mutex_lock(&fakeLock);
    fake_device* d = slot_device(slot);
    if (d) {
        d->version[0] = partNumber;
        d->version[1] = version;
    }
    pthread_mutex_unlock(&fakeLock);
}

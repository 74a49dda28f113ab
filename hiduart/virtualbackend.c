// SPDX-License-Identifier: MIT
#include "virtualbackend.h"

#include "hiduart_virtual.h"
#include "report.h"
#include "virtualconnect.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

/* A feature answer comes from the bridge's own event loop; a second is plenty. */
#define FEATURE_ANSWER_MS 2000

typedef struct virtual_transport
{
    hu_transport base;
    int fd;
} virtual_transport;

/* A live bridge answers a probe at once; a full queue may clear in a moment, but no longer. */
#define PROBE_TIMEOUT_MS 100

static int is_live_socket(int dirFd, const char* name, const char* path)
{
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
        return 0;
    int fd;
    if (hu_virtual_connect(path, PROBE_TIMEOUT_MS, &fd) != HU_CONNECT_OK)
        return 0; /* stale, busy, or not ours */
    close(fd);    /* a probe: connects and leaves without a word */
    return 1;
}

static int has_sock_suffix(const char* name)
{
    size_t n = strlen(name);
    return n > 5 && strcmp(name + n - 5, ".sock") == 0;
}

static int compare_names(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

static void make_entry(hu_device_entry* e, const char* path, const char* name)
{
    memset(e, 0, sizeof *e);
    e->backend = HU_BACKEND_VIRTUAL;
    e->vid = HIDUART_VIRTUAL_VID;
    e->pid = HIDUART_VIRTUAL_PID;
    e->release = 0x0100;
    hu_copy_string(e->path, sizeof e->path, path);
    char serial[NAME_MAX + 1];
    hu_copy_string(serial, sizeof serial, name);
    serial[strlen(serial) - 5] = '\0'; /* drop ".sock": the name stays stable across restarts */
    hu_copy_string(e->serial, sizeof e->serial, serial);
    hu_copy_string(e->manufacturer, sizeof e->manufacturer, "LX5310 virtual meter");
    hu_copy_string(e->product, sizeof e->product, "Virtual CP2110 HID USB-to-UART bridge");
}

static int ids_match(uint16_t vid, uint16_t pid)
{
    return (vid == 0 || vid == HIDUART_VIRTUAL_VID) && (pid == 0 || pid == HIDUART_VIRTUAL_PID);
}

/* The socket names in the folder, sorted; *count of them. Free each and the array. */
static char** socket_names(DIR* d, size_t* count)
{
    char** names = NULL;
    size_t capacity = 0;
    struct dirent* de;
    *count = 0;
    /* readdir is safe while no other thread shares this DIR stream, and none does. */
    while ((de = readdir(d))) { // NOLINT(concurrency-mt-unsafe)
        if (!has_sock_suffix(de->d_name))
            continue;
        if (*count == capacity) {
            size_t grown = capacity ? capacity * 2 : 16;
            char** more = realloc(names, grown * sizeof *more);
            if (!more)
                break;
            names = more;
            capacity = grown;
        }
        if (!(names[*count] = strdup(de->d_name)))
            break;
        ++*count;
    }
    if (*count)
        qsort(names, *count, sizeof *names, compare_names);
    return names;
}

/* The folder, opened only when it passes the trust checks; says once why it does not. */
static DIR* open_folder(char* absolute)
{
    char dir[PATH_MAX];
    char why[HID_UART_PATH_STRLEN + 128];
    if (hiduart_virtual_dir(dir, sizeof dir) != 0)
        return NULL;
    int fd = hiduart_virtual_open_dir(dir, why, sizeof why);
    if (fd < 0) {
        if (why[0])
            hu_warn_once(why);
        return NULL;
    }
    DIR* d = realpath(dir, absolute) ? fdopendir(fd) : NULL;
    if (!d)
        close(fd);
    return d;
}

void hu_virtual_enumerate(uint16_t vid, uint16_t pid, hu_entry_sink sink, void* ctx)
{
    char absolute[PATH_MAX];
    if (!ids_match(vid, pid))
        return;
    DIR* d = open_folder(absolute);
    if (!d)
        return;
    size_t count;
    char** names = socket_names(d, &count);
    for (size_t i = 0; i < count; ++i) {
        char path[PATH_MAX];
        int n = snprintf(path, sizeof path, "%s/%s", absolute, names[i]);
        if (n > 0 && (size_t)n < sizeof path && is_live_socket(dirfd(d), names[i], path)) {
            hu_device_entry e;
            make_entry(&e, path, names[i]);
            sink(ctx, &e);
        }
        free(names[i]);
    }
    free(names);
    closedir(d);
}

/* Waits for the socket to become ready for `events`; returns 1 ready, 0 timed out, -1 broken. */
static int wait_ready(int fd, short events, int timeoutMs)
{
    int64_t deadline = hu_now_ms() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int64_t left = deadline - hu_now_ms();
        struct pollfd p = {fd, events, 0};
        int rc = poll(&p, 1, left > 0 ? (int)left : 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (rc == 0)
            return 0;
        if (p.revents & events)
            return 1;
        return -1; /* hang-up or error without readable data */
    }
}

static int send_message(virtual_transport* v, uint8_t kind, const uint8_t* report, size_t len,
                        int timeoutMs)
{
    uint8_t msg[HIDUART_WIRE_MAX_MESSAGE];
    if (len + 1 > sizeof msg)
        return HU_IO_GONE;
    msg[0] = kind;
    memcpy(msg + 1, report, len);
    int64_t deadline = hu_now_ms() + timeoutMs;
    for (;;) {
        ssize_t n = send(v->fd, msg, len + 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == (ssize_t)(len + 1))
            return 0;
        if (n >= 0 || (errno != EAGAIN && errno != EINTR))
            return HU_IO_GONE;
        int64_t left = deadline - hu_now_ms();
        if (left <= 0)
            return HU_IO_TIMED_OUT;
        int ready = wait_ready(v->fd, POLLOUT, (int)left);
        if (ready < 0)
            return HU_IO_GONE;
    }
}

/* Receives one message; returns its length, 0 when none came in time, HU_IO_GONE at end. */
static int receive_message(virtual_transport* v, uint8_t* msg, size_t size, int timeoutMs)
{
    int ready = wait_ready(v->fd, POLLIN, timeoutMs);
    if (ready <= 0)
        return ready == 0 ? 0 : HU_IO_GONE;
    ssize_t n = recv(v->fd, msg, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    if (n <= 0)
        return HU_IO_GONE; /* end of file: the meter is gone */
    return (int)n;
}

static int vt_write(hu_transport* t, const uint8_t* report, size_t len, int timeoutMs)
{
    return send_message((virtual_transport*)t, HIDUART_WIRE_OUTPUT, report, len, timeoutMs);
}

static int vt_read(hu_transport* t, uint8_t* buf, size_t size, int timeoutMs)
{
    virtual_transport* v = (virtual_transport*)t;
    int64_t deadline = hu_now_ms() + timeoutMs;
    for (;;) {
        int64_t left = deadline - hu_now_ms();
        uint8_t msg[HIDUART_WIRE_MAX_MESSAGE];
        int n = receive_message(v, msg, sizeof msg, left > 0 ? (int)left : 0);
        if (n <= 0)
            return n;
        if (msg[0] == HIDUART_WIRE_INPUT && n > 1) {
            size_t len = (size_t)n - 1 < size ? (size_t)n - 1 : size;
            memcpy(buf, msg + 1, len);
            return (int)len;
        }
        /* A stray feature answer: nobody waits for it any more. A peer sending nothing else must
         * not keep us here past the deadline. */
        if (left <= 0)
            return 0;
    }
}

static int vt_set_feature(hu_transport* t, const uint8_t* report, size_t len)
{
    return send_message((virtual_transport*)t, HIDUART_WIRE_SET_FEATURE, report, len,
                        FEATURE_ANSWER_MS);
}

static int vt_get_feature(hu_transport* t, uint8_t* buf, size_t size, hu_fifo* spill)
{
    virtual_transport* v = (virtual_transport*)t;
    int rc = send_message(v, HIDUART_WIRE_GET_FEATURE, buf, 1, FEATURE_ANSWER_MS);
    if (rc != 0)
        return rc;
    int64_t deadline = hu_now_ms() + FEATURE_ANSWER_MS;
    for (;;) {
        int64_t left = deadline - hu_now_ms();
        if (left <= 0)
            return HU_IO_TIMED_OUT;
        uint8_t msg[HIDUART_WIRE_MAX_MESSAGE];
        int n = receive_message(v, msg, sizeof msg, (int)left);
        if (n < 0)
            return n;
        if (n == 0)
            continue;
        if (msg[0] == HIDUART_WIRE_INPUT) {
            const uint8_t* data;
            int count = hu_data_report_parse(msg + 1, (size_t)n - 1, &data);
            if (count > 0)
                hu_fifo_push(spill, data, (size_t)count);
        } else if (msg[0] == HIDUART_WIRE_FEATURE && n >= 2 && msg[1] == buf[0]) {
            if (n == 2)
                return HU_IO_GONE; /* stalled: the bridge does not know this report */
            size_t len = (size_t)n - 1 < size ? (size_t)n - 1 : size;
            memcpy(buf, msg + 1, len);
            return (int)len;
        }
    }
}

static void vt_close(hu_transport* t)
{
    virtual_transport* v = (virtual_transport*)t;
    close(v->fd);
    free(v);
}

static const hu_transport_ops virtualOps = {vt_write, vt_read, vt_set_feature, vt_get_feature,
                                            vt_close};

hu_transport* hu_virtual_open(const char* path, int timeoutMs, hu_open_error* error)
{
    int fd;
    hu_connect_result rc = hu_virtual_connect(path, timeoutMs, &fd);
    if (rc != HU_CONNECT_OK) {
        *error = rc == HU_CONNECT_BUSY      ? HU_OPEN_BUSY
                 : rc == HU_CONNECT_FOREIGN ? HU_OPEN_DENIED
                                            : HU_OPEN_GONE;
        return NULL;
    }
    virtual_transport* v = calloc(1, sizeof *v);
    if (!v) {
        close(fd);
        *error = HU_OPEN_GONE;
        return NULL;
    }
    v->base.ops = &virtualOps;
    v->fd = fd;
    return &v->base;
}

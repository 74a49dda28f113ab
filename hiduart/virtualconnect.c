// SPDX-License-Identifier: MIT
#include "virtualconnect.h"

#include "hiduart_virtual.h"
#include "transport.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

/* A full queue cannot be waited on with poll(): retry, backing off up to this pause. */
#define MAX_RETRY_PAUSE_MS 20
// Up to this many distinct warnings are remembered in a ring; a newer distinct text overwrites the
// oldest, so an old warning can be printed again later.
#define REMEMBERED_WARNINGS 8
#define WARNING_SIZE 512

static void pause_ms(int ms)
{
    // Splits milliseconds into seconds and nanoseconds, e.g. 1500 becomes {1, 500000000};
    // nanosleep writes the time still left back into ts, so an interrupted sleep resumes only for
    // what remains.
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

static int fill_address(struct sockaddr_un* a, const char* path)
{
    size_t n = strlen(path);
    memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // Fails when the path and its terminating NUL do not fit sun_path; the caller then reports the
    // bridge as gone.
    if (n >= sizeof a->sun_path)
        return -1;
    memcpy(a->sun_path, path, n + 1);
    return 0;
}

/* Connects without ever blocking; a listener whose queue is full answers EAGAIN at once, and the
 * socket stays unconnected, so the same socket tries again until the deadline. */
static hu_connect_result connect_until(int fd, const struct sockaddr_un* a, int timeoutMs)
{
    // A zero or negative timeout gives a deadline of now: one attempt, then HU_CONNECT_BUSY if the
    // queue is full.
    int64_t deadline = hu_now_ms() + (timeoutMs > 0 ? timeoutMs : 0);
    int pause = 1;
    for (;;) {
        if (connect(fd, (const struct sockaddr*)a, sizeof *a) == 0)
            return HU_CONNECT_OK;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return HU_CONNECT_GONE;
        int64_t left = deadline - hu_now_ms();
        if (left <= 0)
            return HU_CONNECT_BUSY;
        // Never sleeps past the deadline.
        pause_ms(left < pause ? (int)left : pause);
        // Back-off runs 1, 2, 4, 8, 16 ms, then stays at 20 ms.
        pause = pause * 2 > MAX_RETRY_PAUSE_MS ? MAX_RETRY_PAUSE_MS : pause * 2;
    }
}

hu_connect_result hu_virtual_connect(const char* path, int timeoutMs, int* fd)
{
    *fd = -1;
    struct sockaddr_un a;
    if (fill_address(&a, path) != 0)
        return HU_CONNECT_GONE;
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return HU_CONNECT_GONE;
    hu_connect_result rc = connect_until(s, &a, timeoutMs);
    // Trust comes from the connected peer's credentials, so it can only be judged after connect
    // succeeds; nothing is sent before the check.
    if (rc == HU_CONNECT_OK && !hiduart_virtual_peer_trusted(s)) {
        char text[WARNING_SIZE];
        (void)snprintf(text, sizeof text, "virtual bridge %s not used: served by another user",
                       path);
        hu_warn_once(text);
        rc = HU_CONNECT_FOREIGN;
    }
    // Every failing result closes the socket, so *fd stays -1 and only HU_CONNECT_OK hands a
    // descriptor out.
    if (rc != HU_CONNECT_OK) {
        close(s);
        return rc;
    }
    *fd = s;
    return rc;
}

void hu_warn_once(const char* text)
{
    // The lock makes lookup and insertion one step, so concurrent callers cannot both print the
    // same new text.
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static char recent[REMEMBERED_WARNINGS][WARNING_SIZE];
    static int next;
    pthread_mutex_lock(&lock);
    int known = 0;
    for (int i = 0; i < REMEMBERED_WARNINGS && !known; ++i)
        known = strncmp(recent[i], text, WARNING_SIZE - 1) == 0;
    if (!known) {
        (void)snprintf(recent[next], WARNING_SIZE, "%s", text);
        next = (next + 1) % REMEMBERED_WARNINGS;
        (void)fprintf(stderr, "hiduart: %s\n", text); /* nowhere else to tell */
    }
    pthread_mutex_unlock(&lock);
}

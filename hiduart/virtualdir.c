// SPDX-License-Identifier: MIT
/* Trust checks for the folder of virtual bridges and for the process behind a bridge socket.
 * Built with _GNU_SOURCE, for struct ucred and the GNU strerror_r. */
#include "hiduart_virtual.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int hiduart_virtual_dir(char* buf, size_t size)
{
    /* getenv races only with setenv, and nothing here or in the program changes the
     * environment while it runs. */
    const char* env = getenv("HIDUART_VIRTUAL_DIR"); // NOLINT(concurrency-mt-unsafe)
    int n = 0;
    if (env && *env)
        n = snprintf(buf, size, "%s", env);
    else if ((env = getenv("XDG_RUNTIME_DIR")) && *env) // NOLINT(concurrency-mt-unsafe)
        n = snprintf(buf, size, "%s/hiduart-virtual", env);
    else
        n = snprintf(buf, size, "/tmp/hiduart-virtual-%u", (unsigned)getuid());
    return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

static void write_reason(char* why, size_t size, const char* path, const char* reason)
{
    if (why && size)
        (void)snprintf(why, size, "virtual-bridge folder %s not used: %s", path, reason);
}

static void say_error(char* why, size_t size, const char* path, int error)
{
    char text[128];
    write_reason(why, size, path, strerror_r(error, text, sizeof text));
}

int hiduart_virtual_open_dir(const char* path, char* why, size_t whySize)
{
    if (why && whySize)
        why[0] = '\0';
    /* O_NOFOLLOW refuses a symbolic link as the last component; fstat then looks at exactly
     * what was opened, so nothing can be swapped in between. */
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        struct stat st;
        if (error == ELOOP || error == ENOTDIR)
            write_reason(why, whySize, path,
                lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? "it is a symbolic link"
                                                             : "not a folder");
        else if (error != ENOENT)
            say_error(why, whySize, path, error);
        errno = error;
        return -1;
    }
    struct stat st;
    const char* reason = NULL;
    if (fstat(fd, &st) != 0)
        reason = "cannot be examined";
    else if (st.st_uid != geteuid())
        reason = "owned by another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        reason = "writable by group or others";
    if (reason) {
        write_reason(why, whySize, path, reason);
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

/* mkdir -p, each new folder private to us. */
static int make_path(const char* path)
{
    char partial[PATH_MAX];
    size_t n = strlen(path);
    if (n == 0 || n >= sizeof partial)
        return -1;
    memcpy(partial, path, n + 1);
    for (char* p = partial + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        if (mkdir(partial, 0700) != 0 && errno != EEXIST)
            return -1;
        *p = '/';
    }
    return mkdir(partial, 0700) != 0 && errno != EEXIST ? -1 : 0;
}

int hiduart_virtual_prepare_dir(const char* path, char* why, size_t whySize)
{
    if (make_path(path) != 0) {
        say_error(why, whySize, path, errno);
        return -1;
    }
    int fd = hiduart_virtual_open_dir(path, why, whySize);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

int hiduart_virtual_peer_trusted(int fd)
{
    struct ucred peer;
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof peer)
        return 0;
    return peer.uid == geteuid() || peer.uid == 0;
}

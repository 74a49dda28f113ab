// SPDX-License-Identifier: MIT
#include "devicelist.h"

#include "hidrawbackend.h"
#include "virtualbackend.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

// The cache behind device numbers. vid and pid record the filter that built it, and built stays 0
// until the first enumeration.
typedef struct hu_list
{
    hu_device_entry* entries;
    uint32_t count;
    uint32_t capacity;
    int built;
    uint16_t vid;
    uint16_t pid;
} hu_list;

static pthread_mutex_t listLock = PTHREAD_MUTEX_INITIALIZER;
static hu_list list;

static void append(void* ctx, const hu_device_entry* entry)
{
    hu_list* l = ctx;
    // Capacity doubles from 8: 8, 16, 32 entries. When realloc fails the entry is dropped and the
    // old storage is kept, so count can fall short of the bridges found.
    if (l->count == l->capacity) {
        uint32_t capacity = l->capacity ? l->capacity * 2 : 8;
        hu_device_entry* grown = realloc(l->entries, capacity * sizeof *grown);
        if (!grown)
            return;
        l->entries = grown;
        l->capacity = capacity;
    }
    l->entries[l->count++] = *entry;
}

static uint32_t refresh_locked(uint16_t vid, uint16_t pid)
{
    // Only count is reset, so the storage is reused. hidraw entries are appended before virtual
    // ones, which fixes the numbering.
    list.count = 0;
    hu_hidraw_enumerate(vid, pid, append, &list);
    hu_virtual_enumerate(vid, pid, append, &list);
    list.built = 1;
    list.vid = vid;
    list.pid = pid;
    return list.count;
}

uint32_t hu_devicelist_refresh(uint16_t vid, uint16_t pid)
{
    pthread_mutex_lock(&listLock);
    uint32_t n = refresh_locked(vid, pid);
    pthread_mutex_unlock(&listLock);
    return n;
}

int hu_devicelist_get(uint32_t index, uint16_t vid, uint16_t pid, hu_device_entry* out)
{
    int rc = -1;
    pthread_mutex_lock(&listLock);
    // A list built for other ids is rebuilt first, so an index is only ever looked up among
    // bridges matching this vid/pid.
    if (!list.built || list.vid != vid || list.pid != pid)
        refresh_locked(vid, pid);
    if (index < list.count) {
        *out = list.entries[index];
        rc = 0;
    }
    pthread_mutex_unlock(&listLock);
    return rc;
}

// SPDX-License-Identifier: MIT
/* The bridges found by the last enumeration: hidraw bridges first, then virtual ones. Device
 * numbers passed to the API index this list, as they do with the vendor's interface. */
#pragma once

#include "hiduart.h"
#include "text.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum
{
    HU_BACKEND_HIDRAW,
    HU_BACKEND_VIRTUAL
} hu_backend;

typedef struct hu_device_entry
{
    hu_backend backend;
    uint16_t vid;
    uint16_t pid;
    uint16_t release;
    char path[HID_UART_PATH_STRLEN];
    char serial[HID_UART_DEVICE_STRLEN];
    char manufacturer[HID_UART_DEVICE_STRLEN];
    char product[HID_UART_DEVICE_STRLEN];
} hu_device_entry;

/* Called by a backend's enumeration for each bridge it finds. */
typedef void (*hu_entry_sink)(void* ctx, const hu_device_entry* entry);

/* Enumerates again; returns the count. */
uint32_t hu_devicelist_refresh(uint16_t vid, uint16_t pid);
/* Copies entry `index` of the list for vid/pid (enumerating first if the last list was for other
 * ids); returns 0, or -1 when index is out of range. */
int hu_devicelist_get(uint32_t index, uint16_t vid, uint16_t pid, hu_device_entry* out);

#ifdef __cplusplus
}
#endif

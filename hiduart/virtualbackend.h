/* Virtual bridges: Unix sockets in the folder of hiduart_virtual_dir(), speaking the wire
 * protocol described in hiduart_virtual.h. */
#pragma once

#include "devicelist.h"
#include "transport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lists live sockets in sorted name order; a socket that refuses connection is stale and skipped.
 */
void hu_virtual_enumerate(uint16_t vid, uint16_t pid, hu_entry_sink sink, void* ctx);
/* Returns NULL when nothing listens at path. */
hu_transport* hu_virtual_open(const char* path);

#ifdef __cplusplus
}
#endif

// The zeroed entry buffer on the systems without one of their own: calloc,
// whose large blocks are fresh pages, zeroed when first touched.

#include "app/map/zeroed_entry.h"

namespace unitnames {

ByteBuffer zeroedEntryBytes(size_t size) { return zeroedBytes(size); }

}  // namespace unitnames

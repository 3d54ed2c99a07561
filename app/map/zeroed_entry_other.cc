#include "app/map/entry_buffer.h"

namespace unitnames {

ByteBuffer zeroedEntryBytes(size_t size) { return zeroedBytes(size); }

}  // namespace unitnames

#include "support/OwningMemoryInputStream.h"

#include "support/Alloc.h"

namespace vexcode {

OwningMemoryInputStream::OwningMemoryInputStream(void* block, int32_t length) : MemoryInputStream(block, length) {}

OwningMemoryInputStream::~OwningMemoryInputStream() { free_bytes(const_cast<uint8_t*>(block_)); }

}  // namespace vexcode

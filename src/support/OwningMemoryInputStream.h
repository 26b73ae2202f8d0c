#pragma once

#include "support/MemoryInputStream.h"

namespace vexcode {

// A MemoryInputStream that owns its block (allocated with alloc_bytes) and frees it
// when destroyed. The archive hands out entries this way.
class OwningMemoryInputStream : public MemoryInputStream {
public:
    OwningMemoryInputStream(void* block, int32_t length);
    ~OwningMemoryInputStream() override;

    OwningMemoryInputStream(const OwningMemoryInputStream&) = delete;
    OwningMemoryInputStream& operator=(const OwningMemoryInputStream&) = delete;
};

}  // namespace vexcode

#pragma once

#include <cstdint>

// Names a class: two 32-bit words. The null identifier is (0, 0).
// Shared with plugin libraries (passed and returned by value): keep the layout.
class ClassIdentC {
public:
    ClassIdentC() = default;
    ClassIdentC(uint32_t first, uint32_t second) : first(first), second(second) {}
    ClassIdentC(const ClassIdentC&) = default;
    ClassIdentC& operator=(const ClassIdentC&) = default;
    virtual ~ClassIdentC() = default;

    bool operator==(const ClassIdentC& o) const { return first == o.first && second == o.second; }
    bool operator!=(const ClassIdentC& o) const { return !(*this == o); }
    bool is_null() const { return first == 0 && second == 0; }

    uint32_t first = 0;
    uint32_t second = 0;
};

#pragma once

#include <cstdint>

// Names a family of classes (plugin families use first word 0) or, with first word 1,
// the base type of a document object. A type of its own, distinct from ClassIdentC.
// Shared with plugin libraries: keep the layout.
class FamilyIdentC {
public:
    FamilyIdentC() = default;
    FamilyIdentC(uint32_t first, uint32_t second) : first(first), second(second) {}
    FamilyIdentC(const FamilyIdentC&) = default;
    FamilyIdentC& operator=(const FamilyIdentC&) = default;
    virtual ~FamilyIdentC() = default;

    bool operator==(const FamilyIdentC& o) const { return first == o.first && second == o.second; }
    bool operator!=(const FamilyIdentC& o) const { return !(*this == o); }
    bool is_null() const { return first == 0 && second == 0; }

    uint32_t first = 0;
    uint32_t second = 0;
};

// Plugin families.
namespace family {
inline const FamilyIdentC kEffect{0, 0x1000000};
inline const FamilyIdentC kImportable{0, 0x2000000};
inline const FamilyIdentC kImageImportable{0, 0x2000001};
inline const FamilyIdentC kGraphicsDevice{0, 0x3000001};
inline const FamilyIdentC kViewport{0, 0x3000002};
inline const FamilyIdentC kGuiDraw{0, 0x3000003};
inline const FamilyIdentC kRenderBuffer{0, 0x3000004};
}  // namespace family

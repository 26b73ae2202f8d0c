#include "lightwave/Envelope.h"

namespace vexcode {

void Envelope::scale(float factor) {
    value *= factor;
    for (EnvelopeKey& k : keys) k.value *= factor;
}

bool Envelope::operator==(const Envelope& other) const {
    if (value != other.value || keys.count() != other.keys.count() || pre != other.pre || post != other.post)
        return false;
    for (int32_t i = 0; i < keys.count(); ++i)
        if (!(keys[i] == other.keys[i])) return false;
    return true;
}

}  // namespace vexcode

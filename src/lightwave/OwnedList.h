#pragma once

#include "support/BufferT.h"

namespace importlw {

// Appends a new element to a list that owns its pointers. When the list cannot grow
// the element is deleted before the error goes on, so it is never left owned by no one.
template <typename T>
T* appendOwned(vexcode::BufferT<T*>& list, T* item) {
    try {
        list.append(item);
    } catch (...) {
        delete item;
        throw;
    }
    return item;
}

}  // namespace importlw

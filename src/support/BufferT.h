#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "support/Alloc.h"
#include "support/RuntimeException.h"

namespace vexcode {

// A growable array with the engine's growth rule: appending one element to a full
// buffer grows it to (2 x capacity + 4) rounded down to a multiple of 4 (4, 12, 28,
// 60, ...). Every place of the block holds a constructed element; for plain types
// (numbers, points, plain records, default member values or not) the places beyond
// the count are left unwritten, as construction would only zero them for nothing,
// and copies move whole runs of bytes. Out of memory throws; after a failed growth
// the buffer still holds a valid (possibly empty) block.
template <typename T>
class BufferT {
public:
    BufferT() = default;
    BufferT(const BufferT& other) { *this = other; }
    BufferT(BufferT&& other) noexcept : capacity_(other.capacity_), count_(other.count_), data_(other.data_) {
        other.capacity_ = other.count_ = 0;
        other.data_ = nullptr;
    }
    ~BufferT() { release(data_, capacity_); }

    // Copy: the block is remade with exactly the other's count when the sizes differ.
    BufferT& operator=(const BufferT& other) {
        if (this == &other) return *this;
        if (other.count_ != capacity_) {
            release(data_, capacity_);
            data_ = nullptr;
            capacity_ = count_ = 0;
            if (other.count_ > 0) {
                data_ = make_block(other.count_);
                if (!data_)
                    VX_THROW("BufferT<>::operator=(const BufferT<> &) (%d items) Out of memory!", other.count_);
            }
            capacity_ = other.count_;
        }
        count_ = other.count_;
        copy_run(data_, other.data_, count_);
        return *this;
    }

    BufferT& operator=(BufferT&& other) noexcept {
        if (this != &other) {
            release(data_, capacity_);
            capacity_ = other.capacity_;
            count_ = other.count_;
            data_ = other.data_;
            other.capacity_ = other.count_ = 0;
            other.data_ = nullptr;
        }
        return *this;
    }

    // Makes the capacity exactly n; the count is cut to n.
    void reserve(int32_t n) {
        if (n == capacity_) return;
        if (n < 0) VX_THROW("BufferT<>::reserve(%d) Out of memory!", n);
        if (count_ > 0) {
            T* block = nullptr;
            if (n > 0) {
                block = make_block(n);
                if (!block) VX_THROW("BufferT<>::reserve(%d) Out of memory!", n);
            }
            int32_t keep = count_ < n ? count_ : n;
            if (block) copy_run(block, data_, keep);
            release(data_, capacity_);
            data_ = block;
            capacity_ = n;
            count_ = keep;
        } else {
            release(data_, capacity_);
            data_ = nullptr;
            capacity_ = 0;
            if (n > 0) {
                data_ = make_block(n);
                if (!data_) VX_THROW("BufferT<>::reserve(%d) Out of memory!", n);
                capacity_ = n;
            }
        }
    }

    // The common case (room left) is inlined even into large functions that append
    // millions of elements, where the compiler would otherwise call it; growing is
    // out of line.
    [[gnu::always_inline]] inline void append(const T& value) {
        if (count_ == capacity_) [[unlikely]]
            grow_one();
        data_[count_++] = value;
    }

    // Appends a run of n elements.
    void append(const T* run, int32_t n) {
        if (n <= 0) return;
        grow_for(n);
        copy_run(data_ + count_, run, n);
        count_ += n;
    }

    // Appends n copies of one value.
    void append(int32_t n, const T& value) {
        if (n <= 0) return;
        grow_for(n);
        for (int32_t i = 0; i < n; ++i) data_[count_ + i] = value;
        count_ += n;
    }

    // Forgets the elements but keeps the block.
    void clear() { count_ = 0; }

    // For a buffer of characters: the contents as a terminated text ("" when empty).
    const char* text()
        requires std::same_as<T, char>
    {
        if (count_ == 0) return "";
        if (data_[count_ - 1] != 0) append(char(0));
        return data_;
    }

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

private:
    // A plain record with default member values (a point that starts at the origin)
    // counts as plain too: an aggregate of trivially copyable members lives in the
    // block's bytes as they are, and every place below the count has been written by
    // an append. Constructing the rest would write (and fault in) a reserve of
    // millions that may never be used.
    static constexpr bool kPlain =
        (std::is_trivially_default_constructible_v<T> || std::is_aggregate_v<T>) &&
        std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>;

    static void copy_run(T* to, const T* from, int32_t n) {
        if (n <= 0) return;
        if constexpr (kPlain)
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), size_t(n) * sizeof(T));
        else
            for (int32_t i = 0; i < n; ++i) to[i] = from[i];
    }

    static int32_t clamp_capacity(int64_t n) {
        return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(n);
    }

    [[gnu::noinline]] void grow_one() {
        int64_t grown = (2 * int64_t(capacity_) + 4) & ~int64_t(3);
        reserve(clamp_capacity(grown));
        if (count_ == capacity_) VX_THROW("BufferT<>::reserve(%d) Out of memory!", capacity_);
    }

    void grow_for(int32_t n) {
        int64_t needed = int64_t(count_) + n;
        if (needed <= capacity_) return;
        if (needed > std::numeric_limits<int32_t>::max())
            VX_THROW("BufferT<>::reserve(%d) Out of memory!", clamp_capacity(needed));
        if (needed < 2 * int64_t(capacity_))
            reserve(clamp_capacity((2 * int64_t(capacity_) + n + 3) & ~int64_t(3)));
        else
            reserve(int32_t(needed));
    }

    // A block of n constructed elements, or null when memory runs out.
    static T* make_block(int32_t n) {
        if (size_t(n) > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
        void* raw = alloc_bytes(size_t(n) * sizeof(T));
        if (!raw) return nullptr;
        T* block = static_cast<T*>(raw);
        if constexpr (kPlain) return block;
        for (int32_t i = 0; i < n; ++i) new (block + i) T();
        return block;
    }

    static void release(T* block, int32_t n) {
        if (!block) return;
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int32_t i = 0; i < n; ++i) block[i].~T();
        free_bytes(block);
    }

    int32_t capacity_ = 0;
    int32_t count_ = 0;
    T* data_ = nullptr;
};

}  // namespace vexcode

#include "image/DecodeCache.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/Bitmap.h"
#include "support/RuntimeException.h"

namespace vexcode {

namespace {

struct Entry {
    std::string kind;
    std::vector<std::vector<uint8_t>> parts;
    std::unique_ptr<Bitmap> picture;  // or the shared object
    std::weak_ptr<void> shared;
    bool used = true;

    size_t size() const {
        size_t n = picture ? size_t(int64_t(picture->pitch()) * picture->height()) : 0;
        for (const auto& p : parts) n += p.size();
        return n;
    }
};

struct State {
    std::mutex mutex;
    bool enabled = false;
    // The hash only finds candidates; an entry answers when its kind and every byte
    // match, so two files with the same hash can never be mistaken for each other.
    std::unordered_multimap<size_t, std::unique_ptr<Entry>> entries;
    DecodeCache::Counts counts;
};

State& state() {
    static State s;
    return s;
}

size_t hashOf(const char* kind, std::initializer_list<DecodeCache::Bytes> parts) {
    size_t h = std::hash<std::string_view>()(kind);
    for (const DecodeCache::Bytes& p : parts) {
        const size_t part = std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(p.data), p.size));
        h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h ^= p.size * 0xff51afd7ed558ccdull;
    }
    return h;
}

bool matches(const Entry& e, const char* kind, std::initializer_list<DecodeCache::Bytes> parts) {
    if (e.kind != kind || e.parts.size() != parts.size()) return false;
    size_t i = 0;
    for (const DecodeCache::Bytes& p : parts) {
        const std::vector<uint8_t>& kept = e.parts[i++];
        if (kept.size() != p.size || (p.size && std::memcmp(kept.data(), p.data, p.size) != 0)) return false;
    }
    return true;
}

// A copy of `from`, or null when memory runs out (the caller then decodes itself).
Bitmap* copyOf(const Bitmap& from) {
    auto copy = std::make_unique<Bitmap>();
    try {
        copy->copyFrom(from);
    } catch (const RuntimeException&) {
        return nullptr;
    }
    return copy.release();
}

}  // namespace

void DecodeCache::setEnabled(bool on) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.enabled = on;
    if (!on) {
        s.entries.clear();
        s.counts = Counts{};
    }
}

bool DecodeCache::enabled() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.enabled;
}

void DecodeCache::sweep() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto i = s.entries.begin(); i != s.entries.end();) {
        if (!i->second->used || (!i->second->picture && i->second->shared.expired())) {
            s.counts.bytes -= i->second->size();
            i = s.entries.erase(i);
        } else {
            i->second->used = false;
            ++i;
        }
    }
    s.counts.entries = s.entries.size();
}

DecodeCache::Counts DecodeCache::counts() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.counts;
}

Bitmap* DecodeCache::decode(const char* kind, std::initializer_list<Bytes> parts,
                            const std::function<Bitmap*()>& decode) {
    State& s = state();
    size_t hash = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.enabled) return decode();
        hash = hashOf(kind, parts);
        auto [first, last] = s.entries.equal_range(hash);
        for (auto i = first; i != last; ++i) {
            Entry& e = *i->second;
            if (!e.picture || !matches(e, kind, parts)) continue;
            if (Bitmap* copy = copyOf(*e.picture)) {
                e.used = true;
                ++s.counts.hits;
                return copy;
            }
            break;
        }
    }
    // Decoding runs unlocked: another thread's lookup need not wait for it.
    std::unique_ptr<Bitmap> picture(decode());
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.enabled) return picture.release();
    ++s.counts.decodes;
    if (!picture) return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->kind = kind;
    try {
        for (const Bytes& p : parts) entry->parts.emplace_back(p.data, p.data + p.size);
    } catch (const std::bad_alloc&) {
        return picture.release();
    }
    // The cache keeps the decoded bitmap and the item gets the copy: equal pixels either way.
    Bitmap* copy = copyOf(*picture);
    if (!copy) return picture.release();
    for (auto [i, last] = s.entries.equal_range(hash); i != last; ++i)
        if (i->second->picture && matches(*i->second, kind, parts)) {
            // Another thread decoded the same bytes meanwhile: keep the first one.
            i->second->used = true;
            return copy;
        }
    entry->picture = std::move(picture);
    s.counts.bytes += entry->size();
    s.entries.emplace(hash, std::move(entry));
    s.counts.entries = s.entries.size();
    return copy;
}

std::shared_ptr<void> DecodeCache::findShared(const char* kind, std::initializer_list<Bytes> parts) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.enabled) return nullptr;
    for (auto [i, last] = s.entries.equal_range(hashOf(kind, parts)); i != last; ++i) {
        Entry& e = *i->second;
        if (e.picture || !matches(e, kind, parts)) continue;
        if (std::shared_ptr<void> object = e.shared.lock()) {
            e.used = true;
            ++s.counts.reused;
            return object;
        }
    }
    return nullptr;
}

void DecodeCache::keepShared(const char* kind, std::initializer_list<Bytes> parts,
                             const std::shared_ptr<void>& object) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.enabled || !object) return;
    ++s.counts.imports;
    const size_t hash = hashOf(kind, parts);
    for (auto [i, last] = s.entries.equal_range(hash); i != last; ++i)
        if (!i->second->picture && matches(*i->second, kind, parts)) {
            // The one kept before has gone with its last holder: this one takes its place.
            i->second->shared = object;
            i->second->used = true;
            return;
        }
    auto entry = std::make_unique<Entry>();
    entry->kind = kind;
    try {
        for (const Bytes& p : parts) entry->parts.emplace_back(p.data, p.data + p.size);
    } catch (const std::bad_alloc&) {
        return;
    }
    entry->shared = object;
    s.counts.bytes += entry->size();
    s.entries.emplace(hash, std::move(entry));
    s.counts.entries = s.entries.size();
}

}  // namespace vexcode

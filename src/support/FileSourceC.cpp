#include "support/FileSourceC.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/Alloc.h"
#include "support/ChunkPort.h"
#include "support/FileInputStream.h"
#include "support/FileOutputStream.h"
#include "support/OutputFile.h"
#include "support/MemoryInputStream.h"

namespace vexcode {

namespace {

std::atomic<const ChunkPort*> g_chunk_port{nullptr};

// Relative: one character long, or neither starting with a separator nor with a
// drive letter and colon.
bool is_relative(const char* name) {
    size_t n = std::strlen(name);
    if (n == 1) return true;
    return name[0] != '/' && name[0] != '\\' && !(n >= 2 && name[1] == ':');
}

// The cache's lookup key: names match without regard to ASCII letter case.
std::string folded(const char* name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

}  // namespace

FileSourceC::~FileSourceC() { clear_cache(); }

void FileSourceC::append_entry(CacheEntry* entry) {
    cache_.append(entry);
    // The first entry of a name is the one found, as a search from the front would.
    by_name_.emplace(folded(entry->name.text()), cache_.count() - 1);
}

void FileSourceC::clear_cache() {
    for (CacheEntry* e : cache_) {
        free_bytes(e->data);
        delete e;
    }
    cache_.clear();
    by_name_.clear();
}

const FileSourceC::CacheEntry* FileSourceC::cache_entry(int32_t index) const {
    return index >= 0 && index < cache_.count() ? cache_[index] : nullptr;
}

const FileSourceC::CacheEntry* FileSourceC::find_cached(const char* name) const {
    if (!name) return nullptr;
    // A sequence of thousands of pictures is looked up name by name: by index, not by
    // a search through every entry.
    const auto found = by_name_.find(folded(name));
    return found == by_name_.end() ? nullptr : cache_[found->second];
}

void FileSourceC::add_to_cache(const char* name, const void* data, int32_t size) {
    if (size < 0) size = 0;
    uint8_t* copy = static_cast<uint8_t*>(alloc_bytes(size_t(size) ? size_t(size) : 1));
    if (!copy) VX_THROW("Out of memory!");
    if (size) std::memcpy(copy, data, size_t(size));
    if (const CacheEntry* known = find_cached(name)) {
        CacheEntry* e = const_cast<CacheEntry*>(known);
        free_bytes(e->data);
        e->data = copy;
        e->size = size;
        return;
    }
    CacheEntry* entry = new CacheEntry;
    entry->name = name;
    entry->size = size;
    entry->data = copy;
    append_entry(entry);
}

FILE* FileSourceC::open_disk(const char* name) const {
    if (!name || !*name) return nullptr;
    if (FILE* f = std::fopen(name, "rb")) return f;
    // An empty base folder would turn the fallback into a path at the file system
    // root; there is nothing to fall back to then.
    if (!is_relative(name) || base_folder_.empty()) return nullptr;
    MString joined(base_folder_);
    joined.append('/');
    joined.append(name);
    return std::fopen(joined.text(), "rb");
}

const FileSourceC::CacheEntry* FileSourceC::cache_from_disk(const char* name) {
    FileInputStream in(open_disk(name));
    return cache_stream(in, name);
}

const FileSourceC::CacheEntry* FileSourceC::cache_stream(InputStream& in, const char* name) {
    int32_t size = in.size();
    if (size < 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(alloc_bytes(size_t(size) ? size_t(size) : 1));
    if (!block) return nullptr;
    if (in.read(block, size) != size) {
        free_bytes(block);
        return nullptr;
    }
    CacheEntry* entry = new CacheEntry;
    entry->name = name;
    entry->size = size;
    entry->data = block;
    append_entry(entry);
    return entry;
}

int32_t FileSourceC::file_size(const char* name) {
    if (uses_cache()) {
        if (const CacheEntry* e = find_cached(name)) return e->size;
        if (mode_ == kCacheOnly) return -1;
    }
    FileInputStream in(open_disk(name));
    return in.size();
}

InputStream* FileSourceC::open_input(const char* name) {
    if (uses_cache()) {
        if (const CacheEntry* e = find_cached(name)) return new MemoryInputStream(e->data, e->size);
        if (mode_ == kCacheOnly) return nullptr;
    }
    FILE* file = open_disk(name);
    if (!file) return nullptr;
    auto* in = new FileInputStream(file);
    // In the caching mode, keep a copy of the whole file for later requests, then hand
    // out the stream from its first byte.
    if (mode_ == kDiskCached && (!cache_stream(*in, name) || !in->rewind())) {
        delete in;
        return nullptr;
    }
    return in;
}

OutputStream* FileSourceC::open_output(const char* name) {
    // Written beside the name and renamed into place when the stream is closed.
    return OutputFileStream::open_new(name);
}

int32_t FileSourceC::read_into(void* destination, int32_t maximum, const char* name) {
    if (maximum < 0) return -1;
    const CacheEntry* entry = nullptr;
    if (uses_cache()) {
        entry = find_cached(name);
        if (!entry && mode_ == kDiskCached) entry = cache_from_disk(name);
        if (!entry && mode_ == kCacheOnly) return -1;
    }
    if (entry) {
        int32_t n = entry->size < maximum ? entry->size : maximum;
        if (n > 0) std::memcpy(destination, entry->data, size_t(n));
        return n;
    }
    if (mode_ == kDiskCached) return -1;
    FileInputStream in(open_disk(name));
    if (!in.file()) return -1;
    return in.read(destination, maximum);
}

uint8_t* FileSourceC::load_whole(const char* name, int32_t* size) {
    if (size) *size = 0;
    int32_t n = file_size(name);
    if (n < 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(alloc_bytes(n ? size_t(n) : 1));
    if (!block) return nullptr;
    block[0] = 0;
    if (read_into(block, n, name) != n) {
        free_bytes(block);
        return nullptr;
    }
    if (size) *size = n;
    return block;
}

bool FileSourceC::save_whole(const void* data, int32_t n, const char* name) {
    if (n < 0) return false;
    OutputStream* out = open_output(name);
    if (!out) return false;
    bool all = n == 0 || out->write(data, n) == n;
    // A full disk may only show when the buffered tail is flushed.
    auto* file_out = dynamic_cast<OutputFileStream*>(out);
    bool closed = file_out ? file_out->close_checked() : (out->close(), true);
    delete out;
    return all && closed;
}

int32_t FileSourceC::save_cache(ChunkWriterC* writer) {
    const ChunkPort* port = chunk_port();
    if (!writer || !port) return kPortNotOpen;
    uint8_t first = 0;
    int32_t count = cache_.count();
    int code = port->write(writer, &first, 1);
    if (!code) code = port->write(writer, &count, 4);
    for (int32_t i = 0; !code && i < count; ++i) {
        const CacheEntry* e = cache_[i];
        char name[256];
        int32_t n = e->name.length() < 255 ? e->name.length() : 255;
        std::memcpy(name, e->name.text(), size_t(n));
        name[n] = 0;
        code = port->write_text(writer, name);
        if (!code) code = port->write(writer, &e->size, 4);
        if (!code && e->size > 0) code = port->write(writer, e->data, uint32_t(e->size));
    }
    return code;
}

int32_t FileSourceC::load_cache_bytes(ChunkReaderC* reader, int32_t size, uint8_t** block_out) {
    *block_out = nullptr;
    // A damaged size field can claim 2 GiB in a document of a few bytes. The block
    // grows with the bytes that actually arrive, so such a claim ends with the
    // reader's short read after a small allocation instead of a huge one.
    const int32_t kFirstBlock = 1 << 20;
    int32_t capacity = size < kFirstBlock ? size : kFirstBlock;
    uint8_t* block = static_cast<uint8_t*>(alloc_bytes(capacity ? size_t(capacity) : 1));
    if (!block) return kPortReadFailed;
    int32_t have = 0;
    while (have < size) {
        if (have == capacity) {
            int32_t grown = size - capacity < capacity ? size : 2 * capacity;
            uint8_t* bigger = static_cast<uint8_t*>(alloc_bytes(size_t(grown)));
            if (!bigger) {
                free_bytes(block);
                return kPortReadFailed;
            }
            std::memcpy(bigger, block, size_t(have));
            free_bytes(block);
            block = bigger;
            capacity = grown;
        }
        int code = chunk_port()->read(reader, block + have, uint32_t(capacity - have));
        if (code) {
            free_bytes(block);
            return code;
        }
        have = capacity;
    }
    *block_out = block;
    return kPortOk;
}

int32_t FileSourceC::load_cache(ChunkReaderC* reader) {
    const ChunkPort* port = chunk_port();
    if (!reader || !port) return kPortNotOpen;
    clear_cache();
    uint8_t first;
    int code = port->read(reader, &first, 1);
    if (code) return code;
    if (first != 0) return kPortBadSignature;
    // Read as unsigned: a damaged count simply runs into the reader's end, one entry
    // (and one allocation) at a time.
    uint32_t count;
    code = port->read(reader, &count, 4);
    if (code) return code;
    for (uint32_t i = 0; i < count; ++i) {
        char name[256];
        int32_t size;
        code = port->read_text(reader, name, sizeof name);
        if (!code) code = port->read(reader, &size, 4);
        if (code) return code;
        if (size < 0) return kPortReadFailed;
        uint8_t* block;
        code = load_cache_bytes(reader, size, &block);
        if (code) return code;
        CacheEntry* entry = nullptr;
        try {
            entry = new CacheEntry;
            entry->name = name;
            entry->size = size;
            entry->data = block;
            append_entry(entry);
        } catch (...) {
            free_bytes(block);
            delete entry;
            throw;
        }
    }
    return kPortOk;
}

void set_chunk_port(const ChunkPort* port) { g_chunk_port.store(port, std::memory_order_relaxed); }

const ChunkPort* chunk_port() { return g_chunk_port.load(std::memory_order_relaxed); }

}  // namespace vexcode

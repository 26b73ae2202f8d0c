#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "support/BufferT.h"
#include "support/MString.h"

// The document's chunk reader and writer (demo system). The cache is saved and loaded
// through them by way of support/ChunkPort.h; this library names them only here.
class ChunkReaderC;
class ChunkWriterC;

namespace vexcode {

class InputStream;
class OutputStream;

// The engine's file source: opens files by name, relative names falling back to a
// base folder, and optionally keeps whole files in a cache (see Mode). The virtual
// order is binding: plugins receive a FileSourceC and call it.
class FileSourceC {
public:
    enum Mode : int32_t {
        kDiskOnly = 0,    // read from disk
        kDiskCached = 1,  // read from disk, keep every opened file, serve repeats from the cache
        kCacheOnly = 2,   // serve from the cache only; never touch the disk for reading
    };

    struct CacheEntry {
        MString name;
        int32_t size = 0;
        uint8_t* data = nullptr;  // owned, alloc_bytes
    };

    FileSourceC() = default;
    FileSourceC(const FileSourceC&) = delete;
    FileSourceC& operator=(const FileSourceC&) = delete;

    // Size of the named file, -1 when it cannot be found or measured.
    virtual int32_t file_size(const char* name);
    // A new stream over the named file (the caller owns it), or null.
    virtual InputStream* open_input(const char* name);
    // The file opened for binary writing with truncation; no base-folder fallback.
    virtual OutputStream* open_output(const char* name);
    // Copies at most `maximum` bytes of the file; the count, or -1.
    virtual int32_t read_into(void* destination, int32_t maximum, const char* name);
    // The whole file in a new block (alloc_bytes; one 0 byte for an empty file) that
    // the caller frees with free_bytes; null on any failure.
    virtual uint8_t* load_whole(const char* name, int32_t* size);
    // True only when all n bytes were written and the file closed cleanly.
    virtual bool save_whole(const void* data, int32_t n, const char* name);
    virtual ~FileSourceC();
    // Writes the cache into the writer's current chunk: a 0 byte, the 32-bit entry
    // count, then per entry its name (first 255 characters) as a text, its 32-bit size
    // and its bytes. 0, or the writer's first error.
    virtual int32_t save_cache(ChunkWriterC* writer);
    // Replaces the cache with one saved by save_cache. 0; 6 when the first byte is not
    // 0; 5 when memory runs out or the data is damaged (a negative size); else the
    // reader's code. Entries read before a failure stay.
    virtual int32_t load_cache(ChunkReaderC* reader);

    void set_base_folder(const char* folder) { base_folder_ = folder; }
    const MString& base_folder() const { return base_folder_; }
    void set_mode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }

    int32_t cache_count() const { return cache_.count(); }
    const CacheEntry* cache_entry(int32_t index) const;
    // The cache entry of that name (letter case ignored), or null.
    const CacheEntry* find_cached(const char* name) const;
    // Adds a copy of the bytes under the name (replacing an entry of that name).
    void add_to_cache(const char* name, const void* data, int32_t size);
    void clear_cache();

private:
    bool uses_cache() const { return mode_ == kDiskCached || mode_ == kCacheOnly; }
    // Opens the named file for binary reading, trying the base folder for a relative
    // name that is not found as given.
    FILE* open_disk(const char* name) const;
    // Reads the whole named file from disk into a new cache entry; null on failure.
    const CacheEntry* cache_from_disk(const char* name);
    // Reads a whole stream into a new cache entry of that name; null on failure.
    const CacheEntry* cache_stream(InputStream& in, const char* name);
    // Reads `size` bytes of one saved entry into a new block.
    int32_t load_cache_bytes(ChunkReaderC* reader, int32_t size, uint8_t** block);

    MString base_folder_;
    Mode mode_ = kDiskOnly;
    // Appends an entry to the cache and its index.
    void append_entry(CacheEntry* entry);

    BufferT<CacheEntry*> cache_;
    std::unordered_map<std::string, int32_t> by_name_;  // folded name -> first entry
};

}  // namespace vexcode

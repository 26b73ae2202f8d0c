#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct libdeflate_decompressor;

namespace vexcode {

class InputStream;
class OutputStream;

// Named files as the player reads them: from an archive, or from the disk. The virtual
// order is binding: the first three are primitives, the next three are built on them.
class FileSystemC {
public:
    // Size of the named file in bytes, -1 when there is none.
    virtual int32_t get_size(const char* name) = 0;
    // A new stream over the named file, owned by the caller; null when it cannot be read.
    virtual InputStream* open_input(const char* name) = 0;
    // A new stream writing the named disk file (created or truncated); null on failure.
    virtual OutputStream* open_output(const char* name) = 0;
    // Reads up to `length` bytes of the file into `buffer`; the count, or -1.
    virtual int32_t read(void* buffer, int32_t length, const char* name);
    // The whole file in a new block (alloc_bytes; one 0 byte for an empty file) that the
    // caller frees with free_bytes; null on any failure. Stores the size when asked.
    virtual uint8_t* load(const char* name, int32_t* size);
    // True when all `length` bytes reached the disk file.
    virtual bool write(const void* buffer, int32_t length, const char* name);
    virtual ~FileSystemC();
};

// Where a packet's bytes lie and how they are stored. The same 20 bytes describe the
// directory in the header and every entry in the directory.
struct PacketDescriptor {
    enum : uint32_t { kScrambled = 1, kZlib = 2 };
    uint32_t flags = 0;
    uint32_t offset = 0;         // from the archive base
    uint32_t unpacked_size = 0;  // after inflation; the stored size when not inflated
    uint32_t stored_size = 0;
    uint32_t checksum = 0;       // CRC-24 of the stored bytes (low 24 bits), checked in version 2
};

struct ArchiveEntry {
    std::string name;         // normalised: upper case, "/" separators
    uint32_t hash = 0;        // of the normalised name
    std::string stored_name;  // as the directory spells it (for listing and extraction)
    PacketDescriptor packet;
};

// The archive of named entries that travels with the player: appended to the
// executable or beside it. Life: construct (closed, disk mode) → open → get_size /
// open_input / load in any order → close (or destroy). In disk mode every name is a
// plain file path.
//
// An archive is a 12-byte signature, a 48-byte header (version, entry count, the
// directory's packet), and packets. A packet may be scrambled (XOR with one key byte)
// and/or a zlib stream; in version 2 its stored bytes carry a CRC-24.
class ArchiveC : public FileSystemC {
public:
    static constexpr size_t kSignatureSize = 12;
    static constexpr size_t kHeaderSize = 48;
    static constexpr size_t kRecordSize = 276;
    static constexpr size_t kMaxName = 255;
    static constexpr uint32_t kMaxVersion = 2;

    ArchiveC() = default;
    ArchiveC(const ArchiveC&) = delete;
    ArchiveC& operator=(const ArchiveC&) = delete;
    ~ArchiveC() override;

    int32_t get_size(const char* name) override;
    InputStream* open_input(const char* name) override;
    OutputStream* open_output(const char* name) override;
    // As the base's, but in archive mode the unpacked block itself is handed over
    // instead of being copied through a stream into a second one of the same size.
    uint8_t* load(const char* name, int32_t* size) override;

    // Archive mode: finds the first signature in the file at `path`, reads the header and
    // the directory. Disk mode: always true. On failure, `error` says why (one of the
    // reader's fixed texts) and the archive is closed, except after a bad version.
    bool open(const char* path, bool archive_mode, std::string& error);
    // Closes the file and empties the directory; the mode stays.
    void close();

    bool is_open() const { return file_ != nullptr; }
    // Whether the last open found a signature, whatever came of the rest: a file that
    // carries an archive it cannot read is damaged, not a file without one.
    bool signature_found() const { return signature_found_; }
    bool archive_mode() const { return archive_mode_; }
    uint32_t version() const { return version_; }
    uint64_t base() const { return base_; }
    const std::vector<ArchiveEntry>& entries() const { return entries_; }

    // Index of the first entry whose name matches (case of a-z and the kind of slash
    // ignored), -1 when none does.
    int32_t lookup(const char* name) const;

    // The entry's bytes, checked, unscrambled and inflated, in a new block (alloc_bytes,
    // at least one byte) holding exactly its unpacked size; null with the reason in
    // `error` when it cannot be read.
    uint8_t* read_entry(int32_t index, std::string& error);

    // The 12 signature bytes. They are put together here at run time from two pieces,
    // so that the whole run appears in no binary that contains this reader.
    static void signature(uint8_t out[kSignatureSize]);
    // CRC-24 (reflected polynomial 0xAD85DD, initial and final XOR 0xFFFFFF). `crc` is
    // a previous result when the bytes come in pieces.
    static uint32_t crc24(const void* data, size_t n, uint32_t crc = 0);
    // Normalises `name` (at most 255 characters) and returns its hash.
    static uint32_t normalise(const char* name, std::string& normalised);
    // The key byte that scrambles a packet of that stored size.
    static uint8_t scramble_key(uint32_t stored_size) {
        return uint8_t(stored_size ^ (stored_size >> 8) ^ (stored_size >> 16));
    }

private:
    // Reads, checks and unpacks one packet into a new block; `size` receives the
    // block's length. Null with a message on failure.
    uint8_t* read_packet(const PacketDescriptor& packet, uint32_t& size, std::string& error);
    // Whether the packet's stored bytes lie inside the file.
    bool inside_file(const PacketDescriptor& packet) const;

    FILE* file_ = nullptr;
    bool archive_mode_ = false;
    uint64_t base_ = 0;
    bool signature_found_ = false;
    uint64_t file_size_ = 0;
    uint32_t version_ = 0;
    std::vector<ArchiveEntry> entries_;
    std::unordered_map<std::string, int32_t> by_name_;  // normalised name -> first entry
    libdeflate_decompressor* inflater_ = nullptr;
};

}  // namespace vexcode

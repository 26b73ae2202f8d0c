#include "archive/ArchiveC.h"

#include <libdeflate.h>

#include <cstring>

#include "support/Alloc.h"
#include "support/FileInputStream.h"
#include "support/FileOutputStream.h"
#include "support/OutputFile.h"
#include "support/OwningMemoryInputStream.h"

namespace vexcode {

namespace {

// The signature in two pieces. The tail is read through a volatile pointer so that the
// compiler cannot fold the two into one 12-byte constant in our own binary, where a
// scan of the player would find it before the appended archive.
const char kSignatureHead[] = "KOSM";
const unsigned char kSignatureTail[] = {' ', '3', ':', '1', '6', 0x1A, 0x1B, 0x1C};

// Deflate expands at most about 1032 : 1, so a zlib packet cannot unpack to more than
// this; a larger claim is damage, and is refused before it is allocated.
uint64_t max_inflated_size(uint32_t stored_size) { return uint64_t(stored_size) * 1032u + 1024u; }

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

PacketDescriptor read_descriptor(const uint8_t* p) {
    PacketDescriptor d;
    d.flags = le32(p);
    d.offset = le32(p + 4);
    d.unpacked_size = le32(p + 8);
    d.stored_size = le32(p + 12);
    d.checksum = le32(p + 16);
    return d;
}

// Eight tables: table[0] is the classic byte-at-a-time table, table[k] advances a byte
// followed by k zero bytes, so eight bytes are folded in per step.
struct Crc24Tables {
    uint32_t t[8][256];
    Crc24Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xAD85DDu : c >> 1;
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const Crc24Tables& crc_tables() {
    static const Crc24Tables tables;
    return tables;
}

std::string format(const char* fmt, unsigned value) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

}  // namespace

// ---- FileSystemC ----

FileSystemC::~FileSystemC() = default;

int32_t FileSystemC::read(void* buffer, int32_t length, const char* name) {
    InputStream* in = open_input(name);
    if (!in) return -1;
    int32_t n = in->read(buffer, length);
    delete in;
    return n;
}

uint8_t* FileSystemC::load(const char* name, int32_t* size) {
    int32_t n = get_size(name);
    if (n < 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(alloc_bytes(n ? size_t(n) : 1));
    if (!block) return nullptr;
    if (n == 0) {
        block[0] = 0;
    } else if (read(block, n, name) != n) {
        free_bytes(block);
        return nullptr;
    }
    if (size) *size = n;
    return block;
}

bool FileSystemC::write(const void* buffer, int32_t length, const char* name) {
    OutputStream* out = open_output(name);
    if (!out) return false;
    bool all = length >= 0 && (length == 0 || out->write(buffer, length) == length);
    // The buffered tail may fail only when the file is closed.
    auto* file_out = dynamic_cast<OutputFileStream*>(out);
    bool closed = file_out ? file_out->close_checked() : true;
    delete out;
    return all && closed;
}

// ---- ArchiveC ----

ArchiveC::~ArchiveC() {
    close();
    if (inflater_) libdeflate_free_decompressor(inflater_);
}

void ArchiveC::signature(uint8_t out[kSignatureSize]) {
    std::memcpy(out, kSignatureHead, 4);
    const volatile unsigned char* tail = kSignatureTail;
    for (int i = 0; i < 8; ++i) out[4 + i] = tail[i];
}

uint32_t ArchiveC::crc24(const void* data, size_t n, uint32_t crc) {
    const auto& t = crc_tables().t;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = (crc ^ 0xFFFFFFu) & 0xFFFFFFu;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t a = c ^ le32(p);
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n; --n, ++p) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFF];
    return c ^ 0xFFFFFFu;
}

uint32_t ArchiveC::normalise(const char* name, std::string& normalised) {
    normalised.clear();
    uint32_t hash = 0;
    for (size_t i = 0; name[i] && normalised.size() < kMaxName; ++i) {
        // Widened as a signed byte: characters above 0x7F enter the hash negative.
        int32_t c = int32_t(static_cast<signed char>(name[i]));
        if (c == '\\')
            c = '/';
        else if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        normalised.push_back(char(c & 0xFF));
        hash = uint32_t(int32_t(hash) >> 31) ^ (hash << 1) ^ uint32_t(c);
    }
    return hash;
}

void ArchiveC::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    entries_.clear();
    entries_.shrink_to_fit();
    by_name_.clear();
}

bool ArchiveC::open(const char* path, bool archive_mode, std::string& error) {
    close();
    base_ = 0;
    file_size_ = 0;
    version_ = 0;
    signature_found_ = false;
    archive_mode_ = archive_mode;
    if (!archive_mode) return true;

    file_ = std::fopen(path, "rb");
    if (!file_) {
        error = "Unable to open file!";
        return false;
    }
    auto fail = [&](std::string text) {
        error = std::move(text);
        close();
        return false;
    };
    if (fseeko(file_, 0, SEEK_END) != 0) return fail("Unable to read compressed filesystem header!");
    file_size_ = uint64_t(ftello(file_));
    std::rewind(file_);

    // The first byte of the signature occurs nowhere else in it, so a byte that breaks
    // a match can only start a new one if it is that first byte.
    uint8_t sig[kSignatureSize];
    signature(sig);
    size_t matched = 0;
    uint64_t position = 0;
    bool found = false;
    std::vector<uint8_t> piece(1 << 16);
    while (!found) {
        size_t got = std::fread(piece.data(), 1, piece.size(), file_);
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i) {
            uint8_t b = piece[i];
            if (b == sig[matched]) {
                if (++matched == kSignatureSize) {
                    base_ = position + i + 1 - kSignatureSize;
                    found = true;
                    break;
                }
            } else {
                matched = b == sig[0] ? 1 : 0;
            }
        }
        position += got;
    }
    if (!found) return fail("Unable to find compressed filesystem header!");
    signature_found_ = true;
    if (fseeko(file_, off_t(base_), SEEK_SET) != 0) return fail("Unable to read compressed filesystem header!");

    uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, file_) != kHeaderSize)
        return fail("Unable to read compressed filesystem header!");
    uint32_t version = le32(header + 12);
    if (version > kMaxVersion) {
        error = format("Bad compressed filesystem version %03X", version);
        return false;
    }
    version_ = version;
    int32_t count = int32_t(le32(header + 20));
    if (count == 0) return true;
    if (count < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Bad entry count %d in compressed filesystem header!", count);
        return fail(text);
    }

    uint32_t size = 0;
    std::string packet_error;
    uint8_t* directory = read_packet(read_descriptor(header + 24), size, packet_error);
    if (!directory) return fail("Error while opening directory packet in compressed filesystem:\n" + packet_error);
    if (uint64_t(count) * kRecordSize > size) {
        free_bytes(directory);
        char text[160];
        std::snprintf(text, sizeof text,
                      "Directory packet in compressed filesystem holds %u bytes, too few for %d entries!", size, count);
        return fail(text);
    }

    std::string bad;
    try {
        entries_.reserve(size_t(count));
        for (int32_t i = 0; i < count && bad.empty(); ++i) {
            const uint8_t* record = directory + size_t(i) * kRecordSize;
            ArchiveEntry e;
            e.packet = read_descriptor(record);
            const char* raw = reinterpret_cast<const char*>(record + 20);
            e.stored_name.assign(raw, strnlen(raw, kMaxName));
            e.hash = normalise(e.stored_name.c_str(), e.name);
            if (e.packet.unpacked_size > uint32_t(INT32_MAX) || e.packet.stored_size > uint32_t(INT32_MAX))
                bad = "Entry \"" + e.stored_name + "\" in compressed filesystem is too large!";
            else if (!inside_file(e.packet))
                bad = "Entry \"" + e.stored_name + "\" in compressed filesystem lies outside the file!";
            else
                entries_.push_back(std::move(e));
        }
        // The archive's own name hash is easy to collide on purpose; lookups go
        // through an index so that an archive of many such names stays fast. The
        // first entry of a name is the one found.
        by_name_.reserve(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) by_name_.emplace(entries_[i].name, int32_t(i));
    } catch (...) {
        free_bytes(directory);
        close();
        throw;
    }
    free_bytes(directory);
    if (!bad.empty()) return fail(bad);
    return true;
}

bool ArchiveC::inside_file(const PacketDescriptor& packet) const {
    return base_ + packet.offset + packet.stored_size <= file_size_;
}

uint8_t* ArchiveC::read_packet(const PacketDescriptor& packet, uint32_t& size, std::string& error) {
    size = 0;
    if (!file_) {
        error = "Unable to read from file!";
        return nullptr;
    }
    if (fseeko(file_, off_t(base_ + packet.offset), SEEK_SET) != 0) {
        error = "fseek() error!";
        return nullptr;
    }
    // A stored size beyond the end of the file cannot be read; saying so before the
    // allocation keeps a damaged size from reserving gigabytes.
    if (!inside_file(packet)) {
        error = "Unable to read from file!";
        return nullptr;
    }
    uint8_t* stored = static_cast<uint8_t*>(alloc_bytes(packet.stored_size ? packet.stored_size : 1));
    if (!stored) {
        error = "Out of memory!";
        return nullptr;
    }
    if (packet.stored_size == 0) {
        stored[0] = 0;
        return stored;
    }
    if (std::fread(stored, 1, packet.stored_size, file_) != packet.stored_size) {
        free_bytes(stored);
        error = "Unable to read from file!";
        return nullptr;
    }
    if (version_ >= 2 && crc24(stored, packet.stored_size) != (packet.checksum & 0xFFFFFFu)) {
        free_bytes(stored);
        error = "CRC error!";
        return nullptr;
    }
    if (packet.flags & PacketDescriptor::kScrambled) {
        uint8_t key = scramble_key(packet.stored_size);
        for (uint32_t i = 0; i < packet.stored_size; ++i) stored[i] ^= key;
    }
    if (!(packet.flags & PacketDescriptor::kZlib)) {
        size = packet.stored_size;
        return stored;
    }

    if (packet.unpacked_size > max_inflated_size(packet.stored_size)) {
        free_bytes(stored);
        error = "Error during deflate!";
        return nullptr;
    }
    uint8_t* unpacked = static_cast<uint8_t*>(alloc_bytes(packet.unpacked_size ? packet.unpacked_size : 1));
    if (!inflater_) inflater_ = libdeflate_alloc_decompressor();
    if (!unpacked || !inflater_) {
        free_bytes(stored);
        free_bytes(unpacked);
        error = "Out of memory!";
        return nullptr;
    }
    // One call for the whole stream: it succeeds only when the stream ends (checksum
    // included) having produced exactly the unpacked size.
    libdeflate_result r =
        libdeflate_zlib_decompress(inflater_, stored, packet.stored_size, unpacked, packet.unpacked_size, nullptr);
    free_bytes(stored);
    if (r != LIBDEFLATE_SUCCESS) {
        free_bytes(unpacked);
        error = "Error during deflate!";
        return nullptr;
    }
    if (packet.unpacked_size == 0) unpacked[0] = 0;
    size = packet.unpacked_size;
    return unpacked;
}

int32_t ArchiveC::lookup(const char* name) const {
    if (entries_.empty() || !name) return -1;
    std::string normalised;
    normalise(name, normalised);
    const auto found = by_name_.find(normalised);
    return found == by_name_.end() ? -1 : found->second;
}

uint8_t* ArchiveC::read_entry(int32_t index, std::string& error) {
    if (index < 0 || size_t(index) >= entries_.size()) {
        error = "No such entry!";
        return nullptr;
    }
    const PacketDescriptor& packet = entries_[size_t(index)].packet;
    uint32_t size = 0;
    uint8_t* block = read_packet(packet, size, error);
    // A packet that is not inflated has its stored size; the directory may not promise
    // more than that, or a reader would run past the block.
    if (block && size < packet.unpacked_size) {
        free_bytes(block);
        error = "Entry holds fewer bytes than its unpacked size!";
        return nullptr;
    }
    return block;
}

int32_t ArchiveC::get_size(const char* name) {
    if (archive_mode_) {
        int32_t index = lookup(name);
        return index < 0 ? -1 : int32_t(entries_[size_t(index)].packet.unpacked_size);
    }
    if (!name) return -1;
    FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    int32_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) {
        off_t end = ftello(f);
        if (end >= 0 && end <= INT32_MAX) size = int32_t(end);
    }
    std::fclose(f);
    return size;
}

InputStream* ArchiveC::open_input(const char* name) {
    if (archive_mode_) {
        int32_t index = lookup(name);
        if (index < 0) return nullptr;
        std::string ignored;
        uint8_t* block = read_entry(index, ignored);
        if (!block) return nullptr;
        return new OwningMemoryInputStream(block, int32_t(entries_[size_t(index)].packet.unpacked_size));
    }
    if (!name) return nullptr;
    FILE* f = std::fopen(name, "rb");
    return f ? new FileInputStream(f) : nullptr;
}

uint8_t* ArchiveC::load(const char* name, int32_t* size) {
    if (!archive_mode_) return FileSystemC::load(name, size);
    int32_t index = lookup(name);
    if (index < 0) return nullptr;
    const uint32_t n = entries_[size_t(index)].packet.unpacked_size;
    uint8_t* block;
    if (n == 0) {
        // Nothing to read: an empty entry is one 0 byte, whatever its packet holds.
        block = static_cast<uint8_t*>(alloc_bytes(1));
        if (!block) return nullptr;
        block[0] = 0;
    } else {
        std::string ignored;
        block = read_entry(index, ignored);
        if (!block) return nullptr;
    }
    if (size) *size = int32_t(n);
    return block;
}

OutputStream* ArchiveC::open_output(const char* name) {
    // Written beside the name and renamed into place when the stream is closed.
    return OutputFileStream::open_new(name);
}

}  // namespace vexcode

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveC.h"
#include "archive/ArchiveWriter.h"
#include "helpers/TempDir.h"
#include "support/Alloc.h"
#include "support/InputStream.h"

using testing_helpers::TempDir;
using vexcode::ArchiveC;
using vexcode::ArchiveInput;
using vexcode::ArchiveOptions;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

Bytes pack(const std::vector<ArchiveInput>& inputs, ArchiveOptions options = {}) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(vexcode::build_archive(inputs, options, out, error)) << error;
    return out;
}

const std::vector<ArchiveInput> kTwoEntries = {
    {"demo.dmo", bytes_of(std::string(3000, 'd') + "the document")},
    {"plugins/Glow.so", bytes_of("glow library bytes")},
};

// The bytes an entry reads as, or "<null>".
std::string load(ArchiveC& a, const char* name) {
    int32_t size = -1;
    uint8_t* block = a.load(name, &size);
    if (!block) return "<null>";
    std::string s(reinterpret_cast<char*>(block), size_t(size));
    vexcode::free_bytes(block);
    return s;
}

struct Opened {
    bool ok;
    std::string error;
};

Opened open_bytes(ArchiveC& a, const TempDir& dir, const Bytes& bytes, const char* name = "a.316") {
    std::string path = dir.write(name, std::string(bytes.begin(), bytes.end()));
    std::string error;
    bool ok = a.open(path.c_str(), true, error);
    return {ok, error};
}

// Offset of the directory packet and of the first record in it (directory stored as is).
size_t directory_at(const Bytes& b) { return get32(b, 24 + 4); }

}  // namespace

TEST(Crc24, KnownValueAndPiecewise) {
    EXPECT_EQ(ArchiveC::crc24("abc", 3), 0x3D709Eu);
    EXPECT_EQ(ArchiveC::crc24("", 0), 0u);
    // The eight-byte steps must agree with the plain bit-by-bit definition.
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 7);
    uint32_t reference = 0xFFFFFF;
    for (uint8_t b : data) {
        reference ^= b;
        for (int k = 0; k < 8; ++k) reference = (reference & 1) ? (reference >> 1) ^ 0xAD85DD : reference >> 1;
    }
    reference ^= 0xFFFFFF;
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(1000)}) {
        uint32_t r = 0xFFFFFF;
        for (size_t i = 0; i < n; ++i) {
            r ^= data[i];
            for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xAD85DD : r >> 1;
        }
        EXPECT_EQ(ArchiveC::crc24(data.data(), n), r ^ 0xFFFFFF) << n;
    }
    EXPECT_EQ(ArchiveC::crc24(data.data() + 13, 987, ArchiveC::crc24(data.data(), 13)), reference);
}

TEST(ArchiveNames, NormalisationAndHash) {
    std::string n;
    EXPECT_EQ(ArchiveC::normalise("demo.dmo", n), 0x3EA5u);
    EXPECT_EQ(n, "DEMO.DMO");
    EXPECT_EQ(ArchiveC::normalise("a\\b/c", n), ArchiveC::normalise("A/B/C", n));
    EXPECT_EQ(n, "A/B/C");
    // Bytes above 0x7F stay as they are and enter the hash as negative values.
    ArchiveC::normalise("\xE4", n);
    EXPECT_EQ(n, "\xE4");
    EXPECT_EQ(ArchiveC::normalise("\xE4", n), 0xFFFFFFE4u);
    EXPECT_EQ(ArchiveC::normalise(std::string(300, 'x').c_str(), n), ArchiveC::normalise(std::string(255, 'X').c_str(), n));
    EXPECT_EQ(n.size(), 255u);
}

// Every version and flag combination reads back every byte, names match without regard
// to case and kind of slash, and the header says the version.
TEST(ArchiveC, ReadsWhatTheWriterWrote) {
    TempDir dir;
    for (uint32_t version = 0; version <= 2; ++version)
        for (int flags = 0; flags < 4; ++flags) {
            SCOPED_TRACE("version " + std::to_string(version) + " flags " + std::to_string(flags));
            ArchiveOptions o;
            o.version = version;
            o.scramble = flags & 1;
            o.compress = flags & 2;
            ArchiveC a;
            Opened r = open_bytes(a, dir, pack(kTwoEntries, o));
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(a.version(), version);
            ASSERT_EQ(a.entries().size(), 2u);
            EXPECT_EQ(a.entries()[1].stored_name, "plugins/Glow.so");
            EXPECT_EQ(a.entries()[1].packet.flags, uint32_t(flags));
            EXPECT_EQ(load(a, "demo.dmo"), std::string(3000, 'd') + "the document");
            EXPECT_EQ(load(a, "DEMO.dmo"), load(a, "demo.dmo"));
            EXPECT_EQ(load(a, "PLUGINS\\glow.SO"), "glow library bytes");
            EXPECT_EQ(a.get_size("plugins/glow.so"), 18);
            EXPECT_EQ(a.get_size("glow.so"), -1);
            EXPECT_EQ(load(a, "missing"), "<null>");
            std::unique_ptr<vexcode::InputStream> in(a.open_input("Demo.Dmo"));
            ASSERT_TRUE(in);
            EXPECT_EQ(in->size(), 3012);
        }
}

// The archive is found behind other bytes, and the first of two signatures is the base.
TEST(ArchiveC, FirstSignatureIsTheBase) {
    TempDir dir;
    Bytes first = pack({{"one", bytes_of("first")}});
    Bytes second = pack({{"one", bytes_of("second")}});
    Bytes file = bytes_of("KOSM 3:1 player bytes KKOSM");
    size_t base = file.size();
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    ArchiveC a;
    Opened r = open_bytes(a, dir, file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(a.base(), base);
    EXPECT_EQ(load(a, "one"), "first");
}

TEST(ArchiveC, EmptyArchiveAndDiskMode) {
    TempDir dir;
    ArchiveC a;
    Opened r = open_bytes(a, dir, pack({}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(a.entries().empty());
    EXPECT_EQ(a.lookup("demo.dmo"), -1);
    EXPECT_EQ(load(a, "demo.dmo"), "<null>");

    // Disk mode: names are paths; writing always goes to the disk.
    std::string error;
    ASSERT_TRUE(a.open(nullptr, false, error));
    std::string path = dir.file("plain.txt");
    EXPECT_TRUE(a.write("hello", 5, path.c_str()));
    EXPECT_EQ(a.get_size(path.c_str()), 5);
    EXPECT_EQ(load(a, path.c_str()), "hello");
    EXPECT_TRUE(a.write("", 0, path.c_str()));
    int32_t size = -1;
    uint8_t* block = a.load(path.c_str(), &size);
    ASSERT_TRUE(block);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 0);
    vexcode::free_bytes(block);
    EXPECT_EQ(a.get_size(dir.file("nothing").c_str()), -1);
}

// The checksum is checked in version 2 only, over the stored bytes.
TEST(ArchiveC, ChecksumOnlyInVersionTwo) {
    TempDir dir;
    ArchiveOptions o;
    o.version = 0;
    o.compress = false;
    Bytes b = pack({{"x", bytes_of("payload")}}, o);
    put32(b, directory_at(b) + 16, 0x123456);  // the entry's checksum, wrong
    for (uint32_t version : {0u, 1u}) {
        put32(b, 12, version);
        ArchiveC a;
        ASSERT_TRUE(open_bytes(a, dir, b).ok);
        EXPECT_EQ(load(a, "x"), "payload");
    }
    put32(b, 12, 2);
    // The directory packet's own checksum has to be right to get that far.
    put32(b, 24 + 16, ArchiveC::crc24(b.data() + directory_at(b), ArchiveC::kRecordSize));
    ArchiveC a;
    Opened r = open_bytes(a, dir, b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(a.get_size("x"), 7) << "the size still comes from the directory";
    EXPECT_EQ(load(a, "x"), "<null>");
    std::string error;
    EXPECT_EQ(a.read_entry(0, error), nullptr);
    EXPECT_EQ(error, "CRC error!");

    put32(b, 24 + 16, 0);
    r = open_bytes(a, dir, b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Error while opening directory packet in compressed filesystem:\nCRC error!");
}

// Stored size 0 with the zlib flag: an empty block, nothing inflated. Both flags: the
// key comes from the stored size, and unscrambling comes before inflation.
TEST(ArchiveC, EmptyZlibPacketAndBothFlags) {
    TempDir dir;
    ArchiveOptions o;
    o.compress = false;
    Bytes b = pack({{"empty", {}}, {"both", {}}}, o);
    size_t d = directory_at(b);
    put32(b, d, 2);  // "empty": zlib flag, stored and unpacked size 0

    // "both": a zlib stream of "hello hello hello", scrambled, appended to the file.
    const std::string text = "hello hello hello";
    Bytes z(compressBound(uLong(text.size())));
    uLongf zn = uLongf(z.size());
    ASSERT_EQ(compress(z.data(), &zn, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size())), Z_OK);
    z.resize(zn);
    uint8_t key = uint8_t(zn ^ (zn >> 8) ^ (zn >> 16));
    for (uint8_t& c : z) c ^= key;
    size_t at = b.size();
    b.insert(b.end(), z.begin(), z.end());
    size_t r1 = d + ArchiveC::kRecordSize;
    put32(b, r1, 3);
    put32(b, r1 + 4, uint32_t(at));
    put32(b, r1 + 8, uint32_t(text.size()));
    put32(b, r1 + 12, uint32_t(zn));
    put32(b, r1 + 16, ArchiveC::crc24(z.data(), z.size()));
    put32(b, 24 + 16, ArchiveC::crc24(b.data() + d, 2 * ArchiveC::kRecordSize));

    ArchiveC a;
    Opened r = open_bytes(a, dir, b);
    ASSERT_TRUE(r.ok) << r.error;
    int32_t size = -1;
    uint8_t* block = a.load("empty", &size);
    ASSERT_TRUE(block);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 0);
    vexcode::free_bytes(block);
    EXPECT_EQ(load(a, "both"), text);
}

// Damaged headers, directories and entries are refused with their reason; none of
// them crashes or reads outside what was read.
TEST(ArchiveC, DamageIsRefused) {
    ArchiveOptions plain;
    plain.compress = false;
    plain.version = 1;
    const Bytes good = pack(kTwoEntries, plain);
    const size_t d = directory_at(good);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* error;
    } cases[] = {
        {"no signature", [](Bytes& b) { b[2] = 'X'; }, "Unable to find compressed filesystem header!"},
        {"cut header", [](Bytes& b) { b.resize(40); }, "Unable to read compressed filesystem header!"},
        {"version 3", [](Bytes& b) { put32(b, 12, 3); }, "Bad compressed filesystem version 003"},
        {"version 0x1A2", [](Bytes& b) { put32(b, 12, 0x1A2); }, "Bad compressed filesystem version 1A2"},
        {"negative count", [](Bytes& b) { put32(b, 20, 0xFFFFFFFF); },
         "Bad entry count -1 in compressed filesystem header!"},
        {"count beyond the directory", [](Bytes& b) { put32(b, 20, 3); },
         "Directory packet in compressed filesystem holds 552 bytes, too few for 3 entries!"},
        {"huge count", [](Bytes& b) { put32(b, 20, 0x7FFFFFFF); },
         "Directory packet in compressed filesystem holds 552 bytes, too few for 2147483647 entries!"},
        {"directory past the end", [](Bytes& b) { put32(b, 24 + 12, 0x7FFFFFF0); },
         "Error while opening directory packet in compressed filesystem:\nUnable to read from file!"},
        {"directory claims to be zlib", [](Bytes& b) { put32(b, 24, 2); },
         "Error while opening directory packet in compressed filesystem:\nError during deflate!"},
        {"entry past the end", [d](Bytes& b) { put32(b, d + 4, uint32_t(b.size())); },
         "Entry \"demo.dmo\" in compressed filesystem lies outside the file!"},
        {"entry size past the end", [d](Bytes& b) { put32(b, d + ArchiveC::kRecordSize + 12, 0x7FFFFFFF); },
         "Entry \"plugins/Glow.so\" in compressed filesystem lies outside the file!"},
        {"entry too large", [d](Bytes& b) { put32(b, d + 8, 0x80000000); },
         "Entry \"demo.dmo\" in compressed filesystem is too large!"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        ArchiveC a;
        Opened r = open_bytes(a, dir, b);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(a.lookup("demo.dmo"), -1) << c.what;
    }
    ArchiveC a;
    std::string error;
    EXPECT_FALSE(a.open(dir.file("no such file").c_str(), true, error));
    EXPECT_EQ(error, "Unable to open file!");

    // Entries that open but cannot be read: a stored entry promising more than it
    // holds, a zlib entry whose stream is not zlib, one whose stream is shorter or
    // longer than its unpacked size, and one claiming more than deflate can give.
    ArchiveOptions zipped;
    zipped.version = 1;
    zipped.compress = true;
    Bytes z = pack(kTwoEntries, zipped);
    struct EntryCase {
        const char* what;
        bool compressed;
        size_t field;
        uint32_t value;
    } entry_cases[] = {
        {"stored, promises more", false, 8, 3013},
        {"zlib flag on plain bytes", false, 0, 2},
        {"unpacks to fewer", true, 8, 3013},
        {"unpacks to more", true, 8, 3011},
        {"impossible ratio", true, 8, 0x7FFFFFFF},
    };
    for (const EntryCase& c : entry_cases) {
        Bytes b = c.compressed ? z : good;
        if (c.compressed) {
            // Rewrite the (compressed) directory as a stored one so that a field can be patched.
            ArchiveC reader;
            ASSERT_TRUE(open_bytes(reader, dir, b).ok);
            Bytes records(2 * ArchiveC::kRecordSize, 0);
            for (size_t i = 0; i < 2; ++i) {
                const auto& p = reader.entries()[i].packet;
                uint32_t words[5] = {p.flags, p.offset, p.unpacked_size, p.stored_size, p.checksum};
                for (int w = 0; w < 5; ++w) put32(records, i * ArchiveC::kRecordSize + size_t(w) * 4, words[w]);
                std::memcpy(&records[i * ArchiveC::kRecordSize + 20], reader.entries()[i].stored_name.data(),
                            reader.entries()[i].stored_name.size());
            }
            size_t at = b.size();
            b.insert(b.end(), records.begin(), records.end());
            put32(b, 24, 0);
            put32(b, 24 + 4, uint32_t(at));
            put32(b, 24 + 8, uint32_t(records.size()));
            put32(b, 24 + 12, uint32_t(records.size()));
        }
        put32(b, directory_at(b) + c.field, c.value);
        ArchiveC reader;
        Opened r = open_bytes(reader, dir, b);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(load(reader, "demo.dmo"), "<null>") << c.what;
        EXPECT_EQ(load(reader, "plugins/glow.so"), "glow library bytes") << c.what;
    }
}

// A binary that contains the reader holds no complete signature: scanning it finds
// nothing, so only an archive appended to it can be found.
TEST(ArchiveC, OwnBinaryHoldsNoSignature) {
    ArchiveC a;
    std::string error;
    EXPECT_FALSE(a.open("/proc/self/exe", true, error));
    EXPECT_EQ(error, "Unable to find compressed filesystem header!");
}

TEST(ArchiveWriter, RefusesBadNamesAndIsDeterministic) {
    Bytes out;
    std::string error;
    EXPECT_FALSE(vexcode::build_archive({{"a.so", {}}, {"A.SO", {}}}, {}, out, error));
    EXPECT_NE(error.find("used twice"), std::string::npos) << error;
    EXPECT_FALSE(vexcode::build_archive({{"", {}}}, {}, out, error));
    EXPECT_FALSE(vexcode::build_archive({{std::string(256, 'n'), {}}}, {}, out, error));
    ArchiveOptions v3;
    v3.version = 3;
    EXPECT_FALSE(vexcode::build_archive(kTwoEntries, v3, out, error));
    ArchiveOptions o;
    o.scramble = true;
    EXPECT_EQ(pack(kTwoEntries, o), pack(kTwoEntries, o));
}

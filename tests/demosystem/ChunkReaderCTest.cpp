#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChunkDocs.h"
#include "demosystem/ChunkWriterC.h"

using namespace chunk_docs;
using testing_helpers::TempDir;

namespace {

const std::string kLongText(2047, 'q');

// Every kind of field and a nested chunk:
//   0x1000 v0x10000  int 42, float 1.5, "", a 2047-character text
//   0x2000 v1        0x1001 v2 "xyz"
//   0x5000 v3        (empty)
std::string sample_doc() {
    ChunkWriterC w;
    EXPECT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
    int32_t i = 42;
    float f = 1.5f;
    w.start_chunk(0x1000, 0x10000);
    w.write(&i, 4);
    w.write(&f, 4);
    w.write_text("");
    w.write_text(kLongText.c_str());
    w.finish_chunk();
    w.start_chunk(0x2000, 1);
    w.start_chunk(0x1001, 2);
    w.write("xyz", 3);
    w.finish_chunk();
    w.finish_chunk();
    w.start_chunk(0x5000, 3);
    w.finish_chunk();
    EXPECT_EQ(w.close(), 0);
    return std::string(w.memory().begin(), w.memory().end());
}

class ChunkReaders : public testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(Both, ChunkReaders, testing::Values(Kind::File, Kind::Memory),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

}  // namespace

TEST_P(ChunkReaders, ReadBackWhatTheWriterWrote) {
    std::string bytes = sample_doc();
    OpenedDoc doc(GetParam(), bytes);
    ASSERT_EQ(doc.open_code, 0);
    ChunkReaderC* r = doc.get();
    if (GetParam() == Kind::File) {
        EXPECT_EQ(r->get_size(), bytes.size());
        EXPECT_EQ(r->get_position(), kSignatureLength);
    } else {
        EXPECT_EQ(r->get_size(), 0u);
        EXPECT_EQ(r->get_position(), 0u);
    }

    ASSERT_EQ(r->enter_chunk(), 0);
    EXPECT_EQ(r->chunk_ident(), 0x1000u);
    EXPECT_EQ(r->chunk_version(), 0x10000u);
    EXPECT_EQ(r->chunk_payload_size(), 4u + 4u + 2u + 2u + 2047u);
    EXPECT_EQ(r->chunk_depth(), 1);
    int32_t i = 0;
    float f = 0;
    EXPECT_EQ(r->read(&i, 4), 0);
    EXPECT_EQ(r->read(&f, 4), 0);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(f, 1.5f);
    std::vector<char> text(2048, 'x');
    EXPECT_EQ(r->read_text(text.data(), 2048), 0);
    EXPECT_STREQ(text.data(), "");  // and only its two length bytes were used:
    EXPECT_EQ(r->read_text(text.data(), 2048), 0);
    EXPECT_EQ(std::string(text.data()), kLongText);
    EXPECT_EQ(r->leave_chunk(), 0);

    ASSERT_EQ(r->enter_chunk(), 0);
    EXPECT_EQ(r->chunk_ident(), 0x2000u);
    EXPECT_EQ(r->chunk_payload_size(), 15u);
    ASSERT_EQ(r->enter_chunk(), 0);
    EXPECT_EQ(r->chunk_depth(), 2);
    EXPECT_EQ(r->chunk_ident(), 0x1001u);
    EXPECT_EQ(r->chunk_version(), 2u);
    char xyz[3];
    EXPECT_EQ(r->read(xyz, 3), 0);
    EXPECT_EQ(std::string(xyz, 3), "xyz");
    EXPECT_EQ(r->leave_chunk(), 0);
    EXPECT_EQ(r->enter_chunk(), kChunkEnd);  // the container has no more
    EXPECT_EQ(r->chunk_ident(), 0x2000u);
    EXPECT_EQ(r->leave_chunk(), 0);

    ASSERT_EQ(r->enter_chunk(), 0);
    EXPECT_EQ(r->chunk_ident(), 0x5000u);
    EXPECT_EQ(r->chunk_payload_size(), 0u);
    EXPECT_EQ(r->leave_chunk(), 0);
    // Closing the last chunk at the end of the source ends the document.
    EXPECT_EQ(r->status_code(), kChunkEnd);
    EXPECT_EQ(r->enter_chunk(), kChunkEnd);
    EXPECT_EQ(r->leave_chunk(), kChunkEnd);
    EXPECT_EQ(r->chunk_depth(), 0);
    EXPECT_EQ(r->chunk_ident(), 0u);
}

TEST_P(ChunkReaders, LeaveSkipsWhatWasNotRead) {
    OpenedDoc doc(GetParam(), sample_doc());
    ChunkReaderC* r = doc.get();
    std::vector<uint32_t> seen;
    for (int code; (code = r->enter_chunk()) == 0; r->leave_chunk()) seen.push_back(r->chunk_ident());
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x1000, 0x2000, 0x5000}));

    // Partly read, and skip_to_chunk_end on its own (it does not end the document).
    OpenedDoc again(GetParam(), sample_doc());
    r = again.get();
    ASSERT_EQ(r->enter_chunk(), 0);
    int32_t i;
    r->read(&i, 4);
    EXPECT_EQ(r->skip_to_chunk_end(), 0);
    EXPECT_EQ(r->chunk_depth(), 0);
    ASSERT_EQ(r->enter_chunk(), 0);
    EXPECT_EQ(r->chunk_ident(), 0x2000u);
}

TEST_P(ChunkReaders, LoadLoopWalksTheTree) {
    OpenedDoc doc(GetParam(), sample_doc());
    Walker walker{doc.get()};
    EXPECT_EQ(walker.level(), 0);
    EXPECT_EQ(doc->status_code(), kChunkEnd);
}

// The two readers find the end of their source differently: the file reader by the
// end-of-file indicator, which only a failed header read sets; the memory reader when
// the position reaches the last byte.
TEST(ChunkReaderEnds, FileAndMemoryReadersDifferAtTheEnd) {
    OpenedDoc file_only(Kind::File, kSignature);
    ASSERT_EQ(file_only.open_code, 0);
    EXPECT_EQ(file_only->enter_chunk(), kChunkReadFailed);
    EXPECT_EQ(file_only->status_code(), 0);  // a short header is not sticky
    EXPECT_EQ(file_only->enter_chunk(), kChunkSourceEnd);

    OpenedDoc mem_only(Kind::Memory, kSignature);
    ASSERT_EQ(mem_only.open_code, 0);
    EXPECT_EQ(mem_only->enter_chunk(), kChunkSourceEnd);

    // One stray byte after the last chunk: the file reader meets a short header, the
    // memory reader has already seen the end.
    std::string trailing = signed_doc().header(0x1000, 0, 12).raw("!").s;
    OpenedDoc file(Kind::File, trailing);
    ASSERT_EQ(file->enter_chunk(), 0);
    EXPECT_EQ(file->leave_chunk(), 0);
    EXPECT_EQ(file->enter_chunk(), kChunkReadFailed);
    EXPECT_EQ(file->enter_chunk(), kChunkSourceEnd);
    OpenedDoc mem(Kind::Memory, trailing);
    ASSERT_EQ(mem->enter_chunk(), 0);
    EXPECT_EQ(mem->leave_chunk(), 0);
    EXPECT_EQ(mem->enter_chunk(), kChunkEnd);

    // An object whose fields end exactly at the end of the block still sees "no more
    // chunks" from its own load loop, not the end of the source.
    int32_t field = 7;
    std::string last = signed_doc().header(0x5000, 0, 16).u32(field).s;
    for (Kind k : {Kind::File, Kind::Memory}) {
        OpenedDoc d(k, last);
        ASSERT_EQ(d->enter_chunk(), 0) << kind_name(k);
        EXPECT_EQ(d->read(&field, 4), 0);
        EXPECT_EQ(d->enter_chunk(), kChunkEnd) << kind_name(k);
        EXPECT_EQ(d->leave_chunk(), 0);
        EXPECT_EQ(d->enter_chunk(), kChunkEnd) << kind_name(k);
    }
}

namespace {

struct Damaged {
    const char* name;
    std::string bytes;
    int file_result;  // what ends a walk of the whole tree
    int memory_result;
    int sticky;  // the status afterwards (both readers)
};

std::vector<Damaged> damaged_docs() {
    auto leaf = [] { return signed_doc().header(0x1000, 1, 16).raw("abcd"); };
    return {
        {"TruncatedHeader", signed_doc().raw("\x01\x02\x03\x04\x05\x06\x07").s, 5, 5, 0},
        {"TruncatedAfterChunk", leaf().raw("\x01\x02").s, 5, 5, 0},
        {"SizeBelowTwelve", signed_doc().header(0x1000, 1, 11).raw("abcd").s, 5, 5, 5},
        {"SizeZero", signed_doc().header(0x1000, 1, 0).raw("abcdefghijkl").s, 5, 5, 5},
        {"SizePastTheEnd", signed_doc().header(0x1000, 1, 100).raw("abcd").s, 5, 5, 5},
        {"SizeFullRange", signed_doc().header(0x1000, 1, 0xFFFFFFFF).raw("abcd").s, 5, 5, 5},
        // 14 + 0xFFFFFFF8 wraps to 6 in 32 bits, which is before the chunk's start.
        {"EndWrapsAround", signed_doc().header(0x1000, 1, 0xFFFFFFF8).raw("abcd").s, 5, 5, 5},
        {"NestedBiggerThanParent",
         signed_doc().header(0x2000, 1, 24).header(0x1000, 1, 40).raw(std::string(28, 'p')).s, 5, 5, 5},
        {"NestedPastTheEnd", signed_doc().header(0x2000, 1, 24).header(0x1000, 1, 0xFFFFFF00).s, 5, 5, 5},
        {"NestedBelowTwelve", signed_doc().header(0x2000, 1, 24).header(0x1000, 1, 4).s, 5, 5, 5},
        // The short header is not sticky, but leaving its parent at the end of the source ends
        // the document.
        {"NestedTruncatedHeader", signed_doc().header(0x2000, 1, 20).raw("12345678").s, 5, 5, 1},
    };
}

class DamagedDocs : public testing::TestWithParam<Damaged> {};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDocs, testing::ValuesIn(damaged_docs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(DamagedDocs, EndWithAReadFailureOnBothReaders) {
    const Damaged& c = GetParam();
    for (Kind k : {Kind::File, Kind::Memory}) {
        SCOPED_TRACE(kind_name(k));
        OpenedDoc doc(k, c.bytes);
        ASSERT_EQ(doc.open_code, 0);
        Walker walker{doc.get()};
        EXPECT_EQ(walker.level(), k == Kind::File ? c.file_result : c.memory_result);
        EXPECT_EQ(doc->status_code(), c.sticky);
        // Nothing opened later either: the walk does not pick up again.
        EXPECT_EQ(doc->enter_chunk(), c.sticky ? c.sticky : kChunkSourceEnd);
    }
}

TEST_P(ChunkReaders, ReadFailuresAreSticky) {
    OpenedDoc doc(GetParam(), sample_doc());
    ChunkReaderC* r = doc.get();
    ASSERT_EQ(r->enter_chunk(), 0);
    // Reads may cross the chunk's end, but not the source's.
    std::vector<char> big(100000);
    EXPECT_EQ(r->read(big.data(), uint32_t(big.size())), kChunkReadFailed);
    EXPECT_EQ(r->status_code(), kChunkReadFailed);
    char buf[16];
    EXPECT_EQ(r->read(buf, 1), kChunkReadFailed);
    EXPECT_EQ(r->read_text(buf, sizeof buf), kChunkReadFailed);
    EXPECT_EQ(r->enter_chunk(), kChunkReadFailed);
    EXPECT_EQ(r->leave_chunk(), kChunkReadFailed);
    EXPECT_EQ(r->skip_to_chunk_end(), kChunkReadFailed);
}

TEST_P(ChunkReaders, TextsThatDoNotFitAreRefusedWithoutWritingPastTheBuffer) {
    struct Case {
        const char* name;
        std::string payload;
        uint32_t buffer_size;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {"fits exactly", Bytes{}.u16(2047).raw(std::string(2047, 'a')).s, 2048, 0, std::string(2047, 'a')},
        {"one too long", Bytes{}.u16(2048).raw(std::string(2048, 'b')).s, 2048, 5, ""},
        {"claims 65535, holds 3", Bytes{}.u16(0xFFFF).raw("abc").s, 2048, 5, ""},
        {"fits, but the data ends", Bytes{}.u16(100).raw("abc").s, 2048, 5, ""},
        {"no room for the terminator", Bytes{}.u16(0).s, 0, 5, ""},
        {"length cut short", std::string("\x05"), 2048, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = signed_doc().header(0x1000, 1, uint32_t(12 + c.payload.size())).raw(c.payload).s;
        OpenedDoc doc(GetParam(), bytes);
        ASSERT_EQ(doc->enter_chunk(), 0);
        std::vector<char> area(c.buffer_size + 64, 'G');
        EXPECT_EQ(doc->read_text(area.data(), c.buffer_size), c.result);
        if (c.buffer_size) {
            EXPECT_EQ(std::string(area.data()), c.text);
        }
        EXPECT_EQ(std::string(area.begin() + c.buffer_size, area.end()), std::string(64, 'G'));
    }
}

TEST(ChunkReaderOpen, RefusesWhatItCannotRead) {
    TempDir dir;
    std::string good = dir.write("good.dmo", sample_doc());
    ChunkReaderC r(nullptr);
    EXPECT_EQ(r.open(dir.file("missing.dmo").c_str(), kSignature, kSignatureLength), kChunkNotOpen);
    EXPECT_EQ(r.open(dir.path().c_str(), kSignature, kSignatureLength), kChunkNotOpen);  // a folder
    EXPECT_EQ(r.open(dir.write("short.dmo", "VORNA").c_str(), kSignature, kSignatureLength), kChunkBadSignature);
    EXPECT_EQ(r.open(dir.write("other.dmo", "VORNA|VELKARAX....").c_str(), kSignature, kSignatureLength),
              kChunkBadSignature);
    EXPECT_EQ(r.enter_chunk(), kChunkNotOpen);  // the wrong file was closed again
    char buf[4];
    EXPECT_EQ(r.read(buf, 4), kChunkNotOpen);
    EXPECT_EQ(r.leave_chunk(), kChunkNotOpen);
    EXPECT_EQ(r.get_position(), 0u);

    ASSERT_EQ(r.open(good.c_str(), kSignature, kSignatureLength), 0);
    EXPECT_EQ(r.open(good.c_str(), kSignature, kSignatureLength), kChunkNotOpen);
    // Field reads need an open chunk.
    EXPECT_EQ(r.read(buf, 4), kChunkNotOpen);
    EXPECT_EQ(r.read_text(buf, 4), kChunkNotOpen);
    EXPECT_EQ(r.skip_to_chunk_end(), kChunkNotOpen);
    EXPECT_EQ(r.close(), 0);
    EXPECT_EQ(r.enter_chunk(), kChunkNotOpen);
    EXPECT_EQ(r.open(good.c_str(), kSignature, kSignatureLength), 0);  // reopens after close
    EXPECT_EQ(r.enter_chunk(), 0);

    std::string bytes = sample_doc();
    MemChunkReaderC m(nullptr);
    EXPECT_EQ(m.open_memory(nullptr, 100, kSignature, kSignatureLength), kChunkNotOpen);
    EXPECT_EQ(m.open_memory(bytes.data(), 0, kSignature, kSignatureLength), kChunkNotOpen);
    EXPECT_EQ(m.open_memory(bytes.data(), 5, kSignature, kSignatureLength), kChunkBadSignature);
    EXPECT_EQ(m.open_memory("VORNA|VELKARAX", 14, kSignature, kSignatureLength), kChunkBadSignature);
    EXPECT_EQ(m.enter_chunk(), kChunkNotOpen);
    ASSERT_EQ(m.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, kSignatureLength), 0);
    EXPECT_EQ(m.open_memory(bytes.data(), uint32_t(bytes.size()), kSignature, kSignatureLength), kChunkNotOpen);

    // No signature at all matches any block (the sanitizer build sees a null reach memcmp).
    MemChunkReaderC unsigned_reader(nullptr);
    EXPECT_EQ(unsigned_reader.open_memory(bytes.data(), 3, nullptr, 0), 0);
    EXPECT_EQ(unsigned_reader.get_position(), 0u);
}

TEST(ChunkReaderLists, PatchesTriplesAndMessagesKeepTheirOrder) {
    auto* factory = reinterpret_cast<ClassFactoryC*>(0x1234);  // only handed back, never called
    MemChunkReaderC r(factory);
    EXPECT_EQ(r.factory_of(), factory);

    FileRefC* a = nullptr;
    FileRefC* b = nullptr;
    r.add_ref_fixup(&a, 3);
    r.add_ref_fixup(&b, 1);
    ASSERT_EQ(r.ref_fixup_count(), 2);
    EXPECT_EQ(r.ref_fixup_field(0), &a);
    EXPECT_EQ(r.ref_fixup_number(0), 3);
    EXPECT_EQ(r.ref_fixup_field(1), &b);
    EXPECT_EQ(r.ref_fixup_number(1), 1);
    EXPECT_EQ(r.ref_fixup_field(2), nullptr);

    r.add_triple(10, 20, 30);
    ASSERT_EQ(r.triple_count(), 1);
    // Through the interface, as a plugin calls them: first, third, second.
    ChunkReaderC* iface = &r;
    EXPECT_EQ(iface->triple_first(0), 10u);
    EXPECT_EQ(iface->triple_third(0), 30u);
    EXPECT_EQ(iface->triple_second(0), 20u);

    std::string text = "- Load File: first";
    r.add_message(text.c_str());
    text = "changed";  // the reader keeps its own copy
    r.add_message("second");
    ASSERT_EQ(r.message_count(), 2);
    EXPECT_STREQ(r.message_at(0), "- Load File: first");
    EXPECT_STREQ(r.message_at(1), "second");
    EXPECT_EQ(r.message_at(2), nullptr);
}

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ChunkDocs.h"
#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkWriterC.h"

using namespace chunk_docs;
using testing_helpers::TempDir;

namespace {

// Writes the same nested document into any open writer.
void write_nested(ChunkWriterC& w) {
    w.start_chunk(0x2000, 7);
    w.write("ab", 2);
    w.start_chunk(0x1000, 8);
    w.write_text("hello");
    w.finish_chunk();
    w.start_chunk(0x1001, 9);
    w.finish_chunk();
    w.finish_chunk();
}

}  // namespace

TEST(ChunkWriterC, SizeFieldsCountHeaderPayloadAndNestedChunks) {
    ChunkWriterC w;
    ASSERT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
    write_nested(w);
    ASSERT_EQ(w.close(), 0);
    std::string expected = signed_doc()
                               .header(0x2000, 7, 12 + 2 + (12 + 7) + 12)
                               .raw("ab")
                               .header(0x1000, 8, 12 + 7)
                               .u16(5)
                               .raw("hello")
                               .header(0x1001, 9, 12)
                               .s;
    EXPECT_EQ(std::string(w.memory().begin(), w.memory().end()), expected);

    // The file target writes the same bytes.
    TempDir dir;
    std::string path = dir.file("out.dmo");
    ChunkWriterC f;
    ASSERT_EQ(f.open(path.c_str(), kSignature, kSignatureLength), 0);
    write_nested(f);
    f.start_chunk(0x5000, 1);  // and keeps writing at the end after patching
    f.finish_chunk();
    ASSERT_EQ(f.close(), 0);
    EXPECT_EQ(testing_helpers::read_file(path), Bytes{expected}.header(0x5000, 1, 12).s);
}

TEST(ChunkWriterC, MisuseIsAnErrorCodeAndCloseReportsIt) {
    ChunkWriterC w;
    // Nothing open.
    EXPECT_EQ(w.start_chunk(1, 1), kWriteNotOpen);
    EXPECT_EQ(w.write("x", 1), kWriteNotOpen);
    EXPECT_EQ(w.write_text("x"), kWriteNotOpen);
    EXPECT_EQ(w.finish_chunk(), kWriteNotOpen);
    EXPECT_EQ(w.close(), kWriteNotOpen);

    // An unbalanced finish.
    ASSERT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
    EXPECT_EQ(w.open_memory(kSignature, kSignatureLength), kWriteNotOpen);
    EXPECT_EQ(w.finish_chunk(), kWriteNotOpen);
    EXPECT_EQ(w.close(), kWriteNotOpen);

    // A chunk left open.
    ASSERT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
    w.start_chunk(1, 1);
    EXPECT_EQ(w.close(), kWriteNotOpen);

    // A text longer than its 16-bit length field is refused, and nothing is written.
    ASSERT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
    w.start_chunk(1, 1);
    std::string longest(65535, 'a');
    EXPECT_EQ(w.write_text(longest.c_str()), 0);
    size_t before = w.memory().size();
    EXPECT_EQ(w.write_text(std::string(65536, 'b').c_str()), kWriteTooLarge);
    EXPECT_EQ(w.memory().size(), before);
    EXPECT_EQ(w.write_text(nullptr), 0);  // as an empty text
    EXPECT_EQ(w.finish_chunk(), 0);
    EXPECT_EQ(w.close(), kWriteTooLarge);
    OpenedDoc doc(Kind::Memory, std::string(w.memory().begin(), w.memory().end()));
    ASSERT_EQ(doc->enter_chunk(), 0);
    std::string back(65536, 0);
    EXPECT_EQ(doc->read_text(back.data(), 65536), 0);
    EXPECT_EQ(back.c_str(), longest);
    EXPECT_EQ(doc->read_text(back.data(), 65536), 0);
    EXPECT_EQ(back.c_str(), std::string());
}

TEST(ChunkWriterC, FileTargetFailuresShowAtClose) {
    TempDir dir;
    ChunkWriterC w;
    EXPECT_EQ(w.open(dir.file("no/such/folder.dmo").c_str(), kSignature, kSignatureLength), kWriteNotOpen);
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // The bytes sit in the stream's buffer until the close flushes them.
    ASSERT_EQ(w.open("/dev/full", kSignature, kSignatureLength), 0);
    w.start_chunk(1, 1);
    w.write("x", 1);
    w.finish_chunk();
    EXPECT_EQ(w.close(), kWriteFailed);
}

TEST(ChunkWriterC, NamesAreCutTo255Characters) {
    ChunkWriterC w;
    ASSERT_EQ(w.open_memory(kSignature, kSignatureLength), 0);
    w.start_chunk(0x1000, 1);
    std::string name(300, 'n');
    EXPECT_EQ(write_name(&w, name.c_str()), 0);
    w.finish_chunk();
    ASSERT_EQ(w.close(), 0);
    OpenedDoc doc(Kind::Memory, std::string(w.memory().begin(), w.memory().end()));
    ASSERT_EQ(doc->enter_chunk(), 0);
    char back[256];
    ASSERT_EQ(doc->read_text(back, sizeof back), 0);
    EXPECT_EQ(std::string(back), name.substr(0, 255));
}

// A document is written beside its name and renamed into place when it is whole: the
// old file is never truncated (a second name of it keeps its bytes), and a save that
// fails leaves it as it was.
TEST(ChunkWriterC, AFileTargetIsNeverWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.write("demo.dmo", "old document");
    std::filesystem::create_hard_link(path, dir.file("second_name"));
    ChunkWriterC w;
    ASSERT_EQ(w.open(path.c_str(), kSignature, kSignatureLength), 0);
    w.start_chunk(1, 1);  // left open: the save fails
    EXPECT_EQ(w.close(), kWriteNotOpen);
    EXPECT_EQ(testing_helpers::read_file(path), "old document");
    ASSERT_EQ(w.open(path.c_str(), kSignature, kSignatureLength), 0);
    write_nested(w);
    ASSERT_EQ(w.close(), 0);
    EXPECT_NE(testing_helpers::read_file(path), "old document");
    EXPECT_EQ(testing_helpers::read_file(dir.file("second_name")), "old document");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

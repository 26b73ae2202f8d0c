#include <gtest/gtest.h>

#include <string>

#include "demosystem/ChunkWriterC.h"
#include "ToolRun.h"
#include "helpers/TempDir.h"

using testing_helpers::TempDir;

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";

// 0x1000 with 8 bytes of data, then 0x2000 holding 0x1001 with "xyz".
std::string small_doc() {
    ChunkWriterC w;
    w.open_memory(kSignature, 14);
    w.start_chunk(0x1000, 0x10000);
    w.write("12345678", 8);
    w.finish_chunk();
    w.start_chunk(0x2000, 1);
    w.start_chunk(0x1001, 2);
    w.write("xyz", 3);
    w.finish_chunk();
    w.finish_chunk();
    w.close();
    return std::string(w.memory().begin(), w.memory().end());
}

std::string header(uint32_t ident, uint32_t version, uint32_t size) {
    uint32_t words[3] = {ident, version, size};
    return std::string(reinterpret_cast<const char*>(words), 12);
}

}  // namespace

TEST(ChunksCommand, PrintsTheTreeOfASoundDocument) {
    TempDir dir;
    std::string path = dir.write("demo.dmo", small_doc());
    ToolRun text = velkaram(dir, "chunks " + shell_quoted(path));
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("signature: \"VORNA|VELKARAM\" ok\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("chunks: 2 at the top level, 3 in all\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("          14      0           8  0x00010000  0x00001000  data\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("          34      0          15  0x00000001  0x00002000  nested (1 chunk)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("          46      1           3  0x00000002    0x00001001  data\n"), std::string::npos)
        << text.out;

    // The JSON is stable: this is the documented example.
    ToolRun json = velkaram(dir, "chunks --json " + shell_quoted(path));
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.out,
              "{\n"
              "  \"file\": \"" + path + "\",\n"
              "  \"size\": 61,\n"
              "  \"signature\": {\"expected\": \"VORNA|VELKARAM\", \"ok\": true},\n"
              "  \"valid\": true,\n"
              "  \"error\": null,\n"
              "  \"count\": 3,\n"
              "  \"chunks\": [\n"
              "    {\"offset\": 14, \"depth\": 0, \"ident\": \"0x00001000\", \"version\": \"0x00010000\", "
              "\"payload_size\": 8, \"content\": \"data\", \"children\": []},\n"
              "    {\"offset\": 34, \"depth\": 0, \"ident\": \"0x00002000\", \"version\": \"0x00000001\", "
              "\"payload_size\": 15, \"content\": \"nested\", \"children\": [\n"
              "      {\"offset\": 46, \"depth\": 1, \"ident\": \"0x00001001\", \"version\": \"0x00000002\", "
              "\"payload_size\": 3, \"content\": \"data\", \"children\": []}\n"
              "    ]}\n"
              "  ]\n"
              "}\n");
}

TEST(ChunksCommand, NamesTheProblemAndItsOffsetInADamagedDocument) {
    const std::string sig = kSignature;
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // what stderr says after "FILE: "
    };
    const Case cases[] = {
        {"empty file", "", "bad signature: the file ends inside the signature \"VORNA|VELKARAM\" at byte offset 0"},
        {"other signature", "VORNA|VELKARAX" + header(1, 1, 12),
         "bad signature: expected \"VORNA|VELKARAM\" at byte offset 13"},
        {"truncated header", small_doc() + "1234567",
         "truncated chunk header: 7 bytes left in the file where 12 are needed at byte offset 61"},
        {"size below 12", sig + header(0x1000, 1, 11) + "abcd",
         "chunk size 11 is below 12, the size of its own header at byte offset 14"},
        {"size past the end", small_doc() + header(0x5000, 1, 0xFFFFFFFF) + "abc",
         "chunk size 4294967295 runs 4294967280 bytes past the end of the file at byte offset 61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.write("bad.dmo", c.bytes);
        ToolRun r = velkaram(dir, "chunks " + shell_quoted(path));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "velkaram chunks: " + path + ": " + c.message + "\n");
        ToolRun json = velkaram(dir, "chunks --json " + shell_quoted(path));
        EXPECT_EQ(json.exit_code, 1);
        EXPECT_NE(json.out.find("\"valid\": false,"), std::string::npos) << json.out;
    }

    // The chunks before the problem are still shown.
    TempDir dir;
    std::string path = dir.write("tail.dmo", small_doc() + "1234567");
    ToolRun r = velkaram(dir, "chunks " + shell_quoted(path));
    EXPECT_NE(r.out.find("0x00001001  data"), std::string::npos) << r.out;

    // A nested chunk bigger than its parent is only not nested: the payload is data.
    path = dir.write("nested.dmo", sig + header(0x2000, 1, 24) + header(0x1000, 1, 40));
    r = velkaram(dir, "chunks " + shell_quoted(path));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("0x00002000  data\n"), std::string::npos) << r.out;

    r = velkaram(dir, "chunks " + shell_quoted(dir.file("missing.dmo")));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing.dmo: cannot read the file: No such file or directory"), std::string::npos) << r.err;
}

TEST(ChunksCommand, UsageErrorsAndHelp) {
    TempDir dir;
    std::string path = dir.write("demo.dmo", small_doc());
    struct Case {
        std::string args;
        int exit_code;
        std::string in_stdout, in_stderr;  // "" matches anything
    };
    const Case cases[] = {
        {"", 2, "", "Try 'velkaram --help'"},
        {"--help", 0, "  chunks ", ""},
        {"frobnicate", 2, "", "unknown command \"frobnicate\""},
        {"chunks", 2, "", "no FILE given"},
        {"chunks --help", 0, "parses as chunks", ""},
        {"chunks --yaml " + shell_quoted(path), 2, "", "unknown option \"--yaml\""},
        {"chunks " + shell_quoted(path) + " " + shell_quoted(path), 2, "", "more than one FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = velkaram(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.out.find(c.in_stdout), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    }
}

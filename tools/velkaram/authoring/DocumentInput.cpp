/*
 * Reads a file named on a command line as either a saved demo document or a JSON description of
 * one. read_document_input checks that the path is a regular file, reads every byte, and lets
 * is_description decide which it is. A document's bytes are returned unchanged. A description is
 * built in memory by build_description, with the files it names looked up from description_folder.
 * A failed build clears document and puts the reason in error.
 */
#include "velkaram/DocumentInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "velkaram/Description.h"
#include "velkaram/ToolCommand.h"

namespace velkaram {

bool is_description(const std::string& bytes) {
    static const char kSignature[] = "VORNA|VELKARAM";
    // A text that starts with the signature is a document even if a "{" follows. When bytes is
    // shorter than the signature, compare simply reports unequal, so short files go on to the
    // brace test.
    if (bytes.compare(0, sizeof kSignature - 1, kSignature) == 0) return false;
    // Leading blanks are skipped. An empty or all-blank file is not a description, so it is passed
    // on as document bytes.
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string::npos && bytes[first] == '{';
}

std::string description_folder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // If absolute fails, the path is used as given. Normalising before parent_path removes "." and
    // ".." parts: "/a/b/../c.json" gives "/a".
    return (ec ? fs::path(path) : absolute).lexically_normal().parent_path().string();
}

bool read_document_input(ClassFactoryC& factory, const std::string& path, std::vector<uint8_t>& document,
                         std::string& error, bool* described) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A pipe or a device would never end.
    const fs::file_status status = fs::status(path, ec);
    if (!fs::is_regular_file(status)) {
        error = "cannot read \"" + path + "\": " +
                (fs::exists(status) ? std::string("not a regular file") : std::string("No such file or directory"));
        return false;
    }
    std::string bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = "cannot read \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    const bool bad = std::ferror(in);
    std::fclose(in);
    if (bad) {
        error = "cannot read \"" + path + "\": read error";
        return false;
    }
    if (described) *described = is_description(bytes);
    if (!is_description(bytes)) {
        document.assign(bytes.begin(), bytes.end());
        return true;
    }
    DescriptionError failure;
    // build_description may throw. The catch turns any exception into a message that starts with
    // the path.
    try {
        if (build_description(factory, bytes, path, description_folder(path), document, failure)) return true;
        error = failure.text();
    } catch (...) {
        error = path + ": stopped: " + escaped_message(std::current_exception());
    }
    // Drops whatever part of the document was built before the failure.
    document.clear();
    return false;
}

}  // namespace velkaram

#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ClassFactoryC;

namespace velkaram {

// Every command that reads a demo document takes a JSON description of one in its
// place, and builds it in memory as `velkaram build` does.

// BYTES hold a description: they do not begin with the document's signature, and
// their first character that is not blank is "{".
bool is_description(const std::string& bytes);

// The folder a description's files are named from: the description's own, made
// absolute, so that they are found from any current folder.
std::string description_folder(const std::string& path);

// The document that the file PATH holds or describes: a document's bytes as they are,
// a description built through FACTORY (nothing is written). False with the reason in
// ERROR: the file cannot be read, or the description's "FILE:LINE: PATH: REASON".
// DESCRIBED, when given, says which of the two the file was.
bool read_document_input(ClassFactoryC& factory, const std::string& path, std::vector<uint8_t>& document,
                         std::string& error, bool* described = nullptr);

}  // namespace velkaram

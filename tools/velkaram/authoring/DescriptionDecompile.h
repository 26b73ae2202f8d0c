#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ClassFactoryC;
class LoadedDocument;

namespace velkaram {

struct DecompileResult {
    std::string error;               // why nothing was written
    std::vector<std::string> notes;  // what is kept as chunks rather than described
    size_t document_size = 0;
};

// Raised inside decompile when it must stop: nothing it wrote is left behind.
struct DecompileRefusal {
    std::string reason;
};

// Writes the description of a loaded document to `out_path`, and the files its items
// carry beside it, and checks that the description builds into the same bytes as the
// document saved again; nothing is left written when it does not. Files that exist
// with other content (the description included) are only replaced with `force`; the
// document file `in_path` is never written over.
bool decompile_document(ClassFactoryC& factory, LoadedDocument& doc, const std::string& in_path,
                        const std::string& out_path, bool force, DecompileResult& result);

}  // namespace velkaram

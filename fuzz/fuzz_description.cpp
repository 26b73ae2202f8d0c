// `velkaram build` on fuzzed descriptions: any bytes are either refused with a
// located message or built into a document, and a built document must load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFactory.h"
#include "document/LoadedDocument.h"
#include "velkaram/Description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClassFactoryC& factory = fuzz::document_factory();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> document;
    velkaram::DescriptionError error;
    // Relative file names lead nowhere: the folder does not exist.
    if (!velkaram::build_description(factory, text, "fuzz.json", "/nonexistent/velkaram-fuzz", document, error)) {
        if (error.reason.empty() || error.line < 1) {
            std::fprintf(stderr, "description: a refusal without a reason or line: %s\n", error.text().c_str());
            std::abort();
        }
        return 0;
    }
    LoadedDocument doc = load_document_memory(factory, document.data(), document.size());
    if (!doc.loaded()) {
        std::fprintf(stderr, "description: the built document does not load (result %d)\n", doc.result());
        std::abort();
    }
    return 0;
}

// A whole document loaded from memory through the real factory, with the built-in
// classes and the example plugin's: every object loader the document names runs on
// the fuzzed bytes. A load that fails part-way must free what it built (the leak
// check sees it), and whatever loaded must save again and load back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFactory.h"
#include "demosystem/ChunkWriterC.h"
#include "document/DocumentSaverC.h"
#include "document/LoadedDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClassFactoryC& factory = fuzz::document_factory();
    LoadedDocument doc = load_document_memory(factory, data, size);
    if (!doc.loaded()) return 0;

    ChunkWriterC writer;
    if (writer.open_memory(kDocumentSignature, kDocumentSignatureLength) != 0) std::abort();
    DocumentSaverC::Source source{&doc.files(), &doc.scene(), &doc.devices(), doc.music()};
    if (DocumentSaverC::save(writer, source) != 0 || writer.close() != 0) std::abort();
    LoadedDocument again = load_document_memory(factory, writer.memory().data(), writer.memory().size());
    // What was loaded once is a document: its saved form loads.
    if (!again.loaded()) std::abort();
    return 0;
}

// The image importers' items loading from document chunks: the first byte picks the
// class ("Image", "RGB+A image", "Gray RAM image"), the rest is the item's chunk stream
// as a document nests it. Names, sizes and file bytes are all the fuzzer's, so the
// size fields, the decoding by extension and the colour/alpha size check are all
// reached. No OpenGL: the items are only loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "demosystem/MemChunkReaderC.h"
#include "image/GrayRamImageC.h"
#include "image/ImageImportC.h"
#include "image/RgbaImageC.h"

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";
constexpr uint32_t kSignatureLength = sizeof kSignature - 1;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x7FFFFFF0) return 0;
    std::vector<uint8_t> block(kSignature, kSignature + kSignatureLength);
    put32(block, 0x2000);
    put32(block, 1);
    put32(block, uint32_t(12 + size - 1));
    block.insert(block.end(), data + 1, data + size);

    EditableObjC* item;
    switch (data[0] % 3) {
    case 0: item = new ImageImportC(); break;
    case 1: item = new RgbaImageC(); break;
    default: item = new GrayRamImageC(); break;
    }
    MemChunkReaderC reader(nullptr);
    if (reader.open_memory(block.data(), uint32_t(block.size()), kSignature, kSignatureLength) == kChunkOk &&
        reader.enter_chunk() == kChunkOk) {
        item->load(&reader);
        (void)static_cast<ImportedItemC*>(item)->get_info();
    }
    reader.close();
    item->release();
    return 0;
}

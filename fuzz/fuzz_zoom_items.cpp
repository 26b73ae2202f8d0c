// The "Image-zoom" item loading from document chunks: the input is the item's chunk
// stream as a document nests it (file name, sizes, the cache of sequence files). The
// numbering is rebuilt against the fuzzer's cache, and when the load succeeds with a
// small picture size the first pictures go through the incremental decoder, a slice
// at a time and whole, as the effect asks for them. No OpenGL.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "demosystem/MemChunkReaderC.h"
#include "effects/ImageDecompressor.h"
#include "effects/ZoomImagesC.h"
#include "ui/MessageBox.h"

namespace {

constexpr char kSignature[] = "VORNA|VELKARAM";
constexpr uint32_t kSignatureLength = sizeof kSignature - 1;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFF0) return 0;
    // Load failures show a box; here they go nowhere.
    static const bool quiet = [] {
        ui::set_message_recorder([](const ui::MessageRecord&) {});
        return true;
    }();
    (void)quiet;
    std::vector<uint8_t> block(kSignature, kSignature + kSignatureLength);
    put32(block, 0x2000);
    put32(block, 1);
    put32(block, uint32_t(12 + size));
    block.insert(block.end(), data, data + size);

    auto* item = new ZoomImagesC();
    MemChunkReaderC reader(nullptr);
    if (reader.open_memory(block.data(), uint32_t(block.size()), kSignature, kSignatureLength) == kChunkOk &&
        reader.enter_chunk() == kChunkOk && item->load(&reader) == kChunkOk) {
        (void)item->get_info();
        const int32_t w = item->picture_width(), h = item->picture_height();
        if (item->file_source() && !item->files().empty() && int64_t(w) * h <= (1 << 20)) {
            ImageDecompressor decoder;
            if (decoder.prepare(item->largest_file_size(), w, h, nullptr)) {
                const size_t n = item->files().size() < 3 ? item->files().size() : 3;
                for (size_t i = 0; i < n; ++i) {
                    const char* name = item->files()[i].c_str();
                    for (int frame = 0; frame < 4; ++frame)
                        decoder.request(name, int32_t(i), item->file_source(), 3, false);
                    decoder.request(name, int32_t(i), item->file_source(), 1, true);
                }
            }
        }
    }
    reader.close();
    item->release();
    return 0;
}

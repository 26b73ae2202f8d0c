#include "velkaram/DescriptionChunks.h"

#include <cstring>

#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/MemChunkReaderC.h"

namespace velkaram {

namespace {

constexpr char kSignature[] = "VKCHUNKS";
constexpr uint32_t kSignatureLength = 8;
// The chunks are read inside one enclosing chunk, so that the object's load loop ends
// at that chunk's end as it ends at the end of its own chunk in a document.
constexpr uint32_t kWrapper = 0x7fff0001;

}  // namespace

std::vector<uint8_t> save_chunks(const std::function<int(ChunkWriterC*)>& save, FileRefListC* files) {
    ChunkWriterC writer;
    writer.open_memory("", 0);
    writer.set_file_list(files);
    const int saved = save(&writer);
    const int closed = writer.close();
    if (saved || closed) return {};
    return writer.memory();
}

bool load_chunks(const std::function<int(ChunkReaderC*)>& load, const std::vector<uint8_t>& chunks,
                 const FixupSink& fixups, std::string& why, ClassFactoryC* factory) {
    if (chunks.size() > UINT32_MAX - 64) {
        why = "the chunks are too large";
        return false;
    }
    ChunkWriterC writer;
    writer.open_memory(kSignature, kSignatureLength);
    writer.start_chunk(kWrapper, 1);
    if (!chunks.empty()) writer.write(chunks.data(), uint32_t(chunks.size()));
    writer.finish_chunk();
    writer.close();
    std::vector<uint8_t> block = writer.memory();
    // The memory reader takes its last byte as its end.
    block.push_back(0);

    MemChunkReaderC reader(factory);
    if (reader.open_memory(block.data(), uint32_t(block.size()), kSignature, kSignatureLength) != 0 ||
        reader.enter_chunk() != 0) {
        why = "the chunks cannot be read";
        return false;
    }
    const int result = load(&reader);
    for (int i = 0; i < reader.ref_fixup_count(); ++i)
        if (fixups) fixups(reader.ref_fixup_field(i), reader.ref_fixup_number(i));
    if (result != 0 && result != 1) {
        why = "the object's load stopped with code " + std::to_string(result);
        for (int i = 0; i < reader.message_count(); ++i)
            if (const char* m = reader.message_at(i)) why += std::string(": ") + m;
        return false;
    }
    return true;
}

FixupSink resolve_fixups_now(const FileResolver& resolve, const std::string& path) {
    return [resolve, path](FileRefC** field, int32_t number) {
        if (field) *field = resolve(JsonValue::number(number), path);
    };
}

}  // namespace velkaram

#include "document/DocumentSaverC.h"

#include "demosystem/ChunkLoop.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/ImportedItemC.h"
#include "model/ChunkFields.h"
#include "document/DocumentLoaderC.h"

namespace {

// Keeps the first error of a sequence of writes.
struct FirstError {
    int code = 0;
    void operator<<(int r) {
        if (code == 0) code = r;
    }
};

}  // namespace

int DocumentSaverC::save(ChunkWriterC& writer, const Source& source) {
    FirstError err;
    // Keys and file parameters save their handles as numbers in this list.
    writer.set_file_list(source.file_list);
    if (source.file_list) {
        for (int32_t i = 0; i < source.file_list->get_file_count(); ++i) {
            FileRefC* handle = source.file_list->get_file(i);
            ImportedItemC* item = handle->get_item();
            // A handle without an item cannot be loaded back as a file; it keeps its
            // number as an empty folder.
            bool folder = (handle->get_flags() & 1u) || !item;
            err << writer.start_chunk(kDocFileEntry, kDocEntryVersionFolders);
            err << write_uint32(&writer, folder ? 1u : 0u);
            err << write_int32(&writer, handle->get_parent_number());
            if (folder) {
                err << write_name(&writer, handle->get_name());
            } else {
                ClassIdentC ident = item->get_class_ident();
                err << write_uint32(&writer, ident.first);
                err << write_uint32(&writer, ident.second);
                err << write_name(&writer, item->get_name());
                err << item->save(&writer);
            }
            err << writer.finish_chunk();
        }
    }
    if (source.scene) {
        err << writer.start_chunk(kDocScene, kDocMaxVersion);
        err << source.scene->save(&writer);
        err << writer.finish_chunk();
    }
    if (!source.music_name.empty()) {
        err << writer.start_chunk(kDocMusic, kDocMaxVersion);
        err << writer.write_text(source.music_name.c_str());
        err << writer.finish_chunk();
    }
    if (source.devices) {
        for (int32_t i = 0; i < source.devices->get_device_count(); ++i) {
            DeviceIfaceC* device = source.devices->get_device(i);
            ClassIdentC ident = device->class_ident();
            err << writer.start_chunk(kDocDevice, kDocMaxVersion);
            err << write_uint32(&writer, ident.first);
            err << write_uint32(&writer, ident.second);
            err << write_name(&writer, device->get_name());
            err << device->save(&writer);
            err << writer.finish_chunk();
        }
    }
    return err.code;
}

int DocumentSaverC::save_file(const char* path, const Source& source) {
    ChunkWriterC writer;
    int r = writer.open(path, kDocumentSignature, kDocumentSignatureLength);
    if (r != 0) return r;
    int saved = save(writer, source);
    // A document that could not be saved whole leaves the file as it was.
    if (saved) writer.discard();
    int closed = writer.close();
    return saved ? saved : closed;
}

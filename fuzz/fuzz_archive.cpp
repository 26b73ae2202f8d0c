// The archive reader over arbitrary bytes: the signature scan, the header, the
// directory, and then every entry read back through each way the player reads one.
// The bytes are handed over as an in-memory file, since the reader opens a path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/ArchiveC.h"
#include "support/Alloc.h"
#include "support/InputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("archive", 0);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    vexcode::ArchiveC archive;
    std::string error;
    if (archive.open(path.c_str(), true, error)) {
        const size_t count = archive.entries().size();
        for (size_t i = 0; i < count; ++i) {
            const vexcode::ArchiveEntry entry = archive.entries()[i];
            std::string why;
            if (uint8_t* block = archive.read_entry(int32_t(i), why)) {
                // Every promised byte must be there to read.
                volatile uint8_t sink = 0;
                for (uint32_t k = 0; k < entry.packet.unpacked_size; k += 4096) sink = sink ^ block[k];
                if (entry.packet.unpacked_size) sink = sink ^ block[entry.packet.unpacked_size - 1];
                vexcode::free_bytes(block);
            }
            int32_t size = -1;
            if (uint8_t* block = archive.load(entry.stored_name.c_str(), &size)) vexcode::free_bytes(block);
            std::unique_ptr<vexcode::InputStream> in(archive.open_input(entry.name.c_str()));
            if (in) {
                uint8_t piece[64];
                while (in->read(piece, sizeof piece) > 0) {
                }
            }
        }
        (void)archive.lookup("demo.dmo");
    }
    archive.close();
    close(fd);
    return 0;
}

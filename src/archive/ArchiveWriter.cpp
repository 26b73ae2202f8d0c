#include "archive/ArchiveWriter.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <set>

#include "archive/ArchiveC.h"

namespace vexcode {

namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

bool build_archive(const std::vector<ArchiveInput>& inputs, const ArchiveOptions& options, std::vector<uint8_t>& out,
                   std::string& error) {
    out.clear();
    if (options.version > ArchiveC::kMaxVersion) {
        error = "version must be 0, 1 or 2";
        return false;
    }
    std::set<std::string> seen;
    for (const ArchiveInput& in : inputs) {
        std::string normalised;
        if (in.name.empty() || in.name.size() > ArchiveC::kMaxName || in.name.find('\0') != std::string::npos) {
            error = "entry name \"" + in.name + "\" must be 1 to 255 characters long";
            return false;
        }
        ArchiveC::normalise(in.name.c_str(), normalised);
        if (!seen.insert(normalised).second) {
            error = "entry name \"" + in.name + "\" is used twice (names ignore case and the kind of slash)";
            return false;
        }
    }
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
    if (options.compress) {
        compressor.reset(libdeflate_alloc_compressor(options.level));
        if (!compressor) {
            error = "out of memory";
            return false;
        }
    }

    // Appends one packet and fills its 20-byte descriptor at `descriptor`.
    auto add_packet = [&](const uint8_t* data, size_t size, std::vector<uint8_t>& descriptor_bytes, size_t descriptor) {
        if (size > uint32_t(INT32_MAX) || out.size() > UINT32_MAX) return false;
        std::vector<uint8_t> stored;
        uint32_t flags = 0;
        if (options.compress) {
            stored.resize(libdeflate_zlib_compress_bound(compressor.get(), size));
            size_t n = libdeflate_zlib_compress(compressor.get(), data, size, stored.data(), stored.size());
            if (n == 0) return false;
            stored.resize(n);
            flags |= 2;
        } else {
            stored.assign(data, data + size);
        }
        if (options.scramble) {
            uint8_t key = ArchiveC::scramble_key(uint32_t(stored.size()));
            for (uint8_t& b : stored) b ^= key;
            flags |= 1;
        }
        uint64_t offset = out.size();
        if (offset + stored.size() > UINT32_MAX) return false;
        put32(descriptor_bytes, descriptor, flags);
        put32(descriptor_bytes, descriptor + 4, uint32_t(offset));
        put32(descriptor_bytes, descriptor + 8, uint32_t(size));
        put32(descriptor_bytes, descriptor + 12, uint32_t(stored.size()));
        put32(descriptor_bytes, descriptor + 16, ArchiveC::crc24(stored.data(), stored.size()));
        out.insert(out.end(), stored.begin(), stored.end());
        return true;
    };

    out.assign(ArchiveC::kHeaderSize, 0);
    ArchiveC::signature(out.data());
    put32(out, 12, options.version);
    put32(out, 20, uint32_t(inputs.size()));

    std::vector<uint8_t> directory(inputs.size() * ArchiveC::kRecordSize, 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        size_t record = i * ArchiveC::kRecordSize;
        if (!add_packet(inputs[i].bytes.data(), inputs[i].bytes.size(), directory, record)) {
            error = "the archive would be larger than the format's 4 GiB";
            out.clear();
            return false;
        }
        std::memcpy(directory.data() + record + 20, inputs[i].name.data(), inputs[i].name.size());
    }
    // An empty archive has no directory packet; its descriptor stays zero.
    if (!inputs.empty() && !add_packet(directory.data(), directory.size(), out, 24)) {
        error = "the archive would be larger than the format's 4 GiB";
        out.clear();
        return false;
    }
    return true;
}

}  // namespace vexcode

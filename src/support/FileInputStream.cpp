/*
 * Wraps a C FILE that the stream owns as an InputStream. Each operation first checks that a file
 * is held. size finds the length by seeking to the end and back, so the read position is kept.
 */
#include "support/FileInputStream.h"

#include <limits>

namespace vexcode {

FileInputStream::FileInputStream(FILE* file) : file_(file) {}

FileInputStream::~FileInputStream() { close(); }

void FileInputStream::set_file(FILE* file) {
    // Setting the same file again must not close it, or the stream would be left holding a closed
    // file.
    if (file == file_) return;
    close();
    file_ = file;
}

int32_t FileInputStream::read(void* destination, int32_t n) {
    if (!file_ || n < 0) return -1;
    if (n == 0) return 0;
    size_t got = std::fread(destination, 1, size_t(n), file_);
    // A short count alone means end of file and is returned as it is; only with the error
    // indicator set does it become -1.
    if (got < size_t(n) && std::ferror(file_)) return -1;
    return int32_t(got);
}

int32_t FileInputStream::skip(int32_t n) {
    if (!file_ || n < 0) return -1;
    return std::fseek(file_, n, SEEK_CUR) == 0 ? n : -1;
}

bool FileInputStream::rewind() {
    if (!file_) return false;
    std::rewind(file_);
    return true;
}

int32_t FileInputStream::size() {
    if (!file_) return -1;
    long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file_);
    if (std::fseek(file_, here, SEEK_SET) != 0 || end < 0) return -1;
    if (end > std::numeric_limits<int32_t>::max()) return -1;
    return int32_t(end);
}

void FileInputStream::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace vexcode

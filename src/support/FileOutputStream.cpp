/*
 * Writes to a C FILE that the stream owns. close and the destructor both go through close_checked,
 * which alone reports whether fclose succeeded.
 */
#include "support/FileOutputStream.h"

namespace vexcode {

FileOutputStream::FileOutputStream(FILE* file) : file_(file) {}

FileOutputStream::~FileOutputStream() { close(); }

int32_t FileOutputStream::write(const void* source, int32_t n) {
    // A zero or negative count writes nothing and reports 0.
    if (!file_ || n <= 0) return 0;
    return int32_t(std::fwrite(source, 1, size_t(n), file_));
}

void FileOutputStream::close() { close_checked(); }

bool FileOutputStream::close_checked() {
    if (!file_) return false;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace vexcode

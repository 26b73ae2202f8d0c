#pragma once

#include <cstdio>

#include "support/InputStream.h"

namespace vexcode {

// Reads an open C file, which it owns: the file is closed when the stream is
// destroyed, closed, or given another file. A short count at the end of the file is
// returned as it is; -1 means no file, or a short count with the error indicator set.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(FILE* file = nullptr);
    ~FileInputStream() override;

    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    int32_t read(void* destination, int32_t n) override;
    int32_t skip(int32_t n) override;
    bool rewind() override;
    int32_t size() override;
    void close() override;

    void set_file(FILE* file);
    FILE* file() const { return file_; }

private:
    FILE* file_;
};

}  // namespace vexcode

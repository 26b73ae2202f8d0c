#pragma once

#include <cstdio>

#include "support/OutputStream.h"

namespace vexcode {

// Writes an open C file, which it owns and closes when destroyed or closed.
class FileOutputStream : public OutputStream {
public:
    explicit FileOutputStream(FILE* file);
    ~FileOutputStream() override;

    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    int32_t write(const void* source, int32_t n) override;
    void close() override;

    // Closes the file and reports whether everything reached it (the buffered tail
    // can fail only at this point).
    bool close_checked();
    // Gives the file back without closing it (its owner flushes and closes it).
    FILE* release() {
        FILE* file = file_;
        file_ = nullptr;
        return file;
    }

private:
    FILE* file_;
};

}  // namespace vexcode

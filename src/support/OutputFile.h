#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "support/OutputStream.h"

namespace vexcode {

// The one way an output file is written, so that its name never holds half a file:
// the bytes go to a temporary file of a unique name beside the target
// (".NAME.partial-XXXXXX.EXT", made with O_EXCL, so no link is followed and two runs
// never share it), made with 0666 as any new file is (the umask and a folder's default
// ACL apply), flushed to disk, and then given the target's name in one rename. An
// existing target is replaced only when asked; otherwise the rename fails and the
// target stays as it was. A target that is a device or a pipe (/dev/null, a FIFO)
// cannot be replaced by a file: it is written directly.
//
// Temporaries not yet committed are listed process-wide, so that an exit that cannot
// unwind (a lost display) can still remove them: remove_pending_outputs().
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes an uncommitted temporary
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary beside `target`; false with the reason. Opening again
    // discards what the last open left.
    bool open(const std::string& target, std::string& error);

    // The temporary, for writers that take a descriptor, a stream or a path (a program
    // such as ffmpeg, run on temp_path()). Valid between open() and commit()/discard().
    int fd() const { return fd_; }
    const std::string& temp_path() const { return temp_; }
    const std::string& target() const { return target_; }
    // A stdio stream on the temporary, made on first use and owned by this object.
    FILE* stream();

    bool write(const void* data, size_t size, std::string& error);

    // Whether commit() syncs the data to disk first (the default). A writer of many
    // files (a render's frames) may leave it to the system: the rename still never
    // shows half a file to another process, only a power cut could.
    void set_sync(bool sync) { sync_ = sync; }

    // Flushes the data (and fsyncs it), closes the temporary and gives it the target's
    // name. Without `replace` an existing target (a file, a link, anything) is left
    // alone and the commit fails with EEXIST's message. False with the reason; the
    // temporary is then removed.
    bool commit(bool replace, std::string& error);
    // Removes the temporary; nothing is written.
    void discard();

private:
    bool close_temp(std::string& error);

    std::string target_, temp_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    int slot_ = -1;  // in the pending list
    bool direct_ = false;  // a device or a pipe, written as it is
    bool sync_ = true;
};

// An OutputFile as a stream, for the file sources' open_output: the file takes its
// name (replacing one that is there, as writing a file by name does) when the stream
// is closed or destroyed.
class OutputFileStream : public OutputStream {
public:
    OutputFileStream() = default;
    ~OutputFileStream() override;
    bool open(const std::string& target, std::string& error) { return file_.open(target, error); }
    int32_t write(const void* source, int32_t n) override;
    void close() override { close_checked(); }
    // Whether everything was written and the file took its name.
    bool close_checked();

    // A new stream on `target`, or null when its temporary cannot be made: the file
    // sources' open_output.
    static OutputFileStream* open_new(const char* target);

private:
    OutputFile file_;
    bool failed_ = false;
    bool closed_ = false;
};

// Writes `size` bytes as the file `target` through an OutputFile.
bool write_output_file(const std::string& target, const void* data, size_t size, bool replace, std::string& error);

// Removes every temporary of an OutputFile not yet committed or discarded. Safe in a
// signal handler and in an X I/O error handler, which must not return.
void remove_pending_outputs();

}  // namespace vexcode

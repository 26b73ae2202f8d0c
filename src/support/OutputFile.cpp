#include "support/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace vexcode {

namespace {

// The temporaries in progress, readable from a signal handler: a slot is claimed (1),
// filled, then published (2); the handler reads only published slots.
constexpr int kSlots = 32;
constexpr size_t kSlotPath = 4096;
std::atomic<int> g_slot_state[kSlots];
char g_slot_path[kSlots][kSlotPath];

int claim_slot(const std::string& path) {
    if (path.size() >= kSlotPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slot_state[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slot_path[i], path.c_str(), path.size() + 1);
            g_slot_state[i].store(2);
            return i;
        }
    }
    return -1;  // still removed by its owner, only not by remove_pending_outputs
}

void release_slot(int& slot) {
    if (slot >= 0) g_slot_state[slot].store(0);
    slot = -1;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Six characters a file name may hold, unpredictable enough that another run (or
// another thread) does not pick the same ones; O_EXCL settles what is left.
std::string random_letters() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = (unsigned long long)now.tv_nsec ^ ((unsigned long long)::getpid() << 20) ^
                                 ((unsigned long long)counter.fetch_add(1) << 40);
        for (unsigned char& b : bytes) {
            b = (unsigned char)mix;
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b ^= (unsigned char)(mix >> 56);
        }
    }
    std::string out;
    for (unsigned char b : bytes) out += kLetters[b % (sizeof kLetters - 1)];
    return out;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target, std::string& error) {
    discard();
    const std::string folder = folder_of(target);
    const std::string name = target.substr(folder.size());
    if (name.empty() || name == "." || name == "..") {
        error = "\"" + target + "\" does not name a file";
        return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot write \"" + target + "\": " + std::strerror(errno);
            return false;
        }
        target_ = temp_ = target;
        direct_ = true;
        return true;
    }
    const size_t dot = name.rfind('.');
    // The extension stays last: a program that picks the format by it (ffmpeg) reads
    // the temporary as it will read the target.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = folder + "." + stem + ".partial-" + random_letters() + extension;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            target_ = target;
            temp_ = temp;
            fd_ = fd;
            slot_ = claim_slot(temp_);
            return true;
        }
        if (errno != EEXIST) {
            error = "cannot write \"" + target + "\": " + std::strerror(errno);
            return false;
        }
    }
    error = "cannot write \"" + target + "\": no free temporary name beside it";
    return false;
}

FILE* OutputFile::stream() {
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
    if (fd_ < 0) {
        error = "the file is not open";
        return false;
    }
    if (stream_) {
        if (std::fwrite(data, 1, size, stream_) != size) {
            error = std::strerror(errno ? errno : EIO);
            return false;
        }
        return true;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool OutputFile::close_temp(std::string& error) {
    bool ok = true;
    int failure = 0;
    if (stream_) {
        if (std::fflush(stream_) != 0) {
            ok = false;
            failure = errno;
        }
    } else if (fd_ < 0) {
        // Written by another program by name: synced through a descriptor of our own.
        fd_ = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Synced before the rename, so that after a crash the name holds the whole file or
    // the old one. A descriptor that cannot be synced (a pipe, a special file) is no fault.
    if (ok && sync_ && fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        ok = false;
        failure = errno;
    }
    if (stream_) {
        if (std::fclose(stream_) != 0 && ok) {
            ok = false;
            failure = errno;
        }
    } else if (fd_ >= 0 && ::close(fd_) != 0 && ok && errno != EINTR) {
        ok = false;
        failure = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (!ok) error = "cannot write \"" + target_ + "\": " + std::strerror(failure ? failure : EIO);
    return ok;
}

bool OutputFile::commit(bool replace, std::string& error) {
    if (temp_.empty()) {
        error = "the file is not open";
        return false;
    }
    if (!close_temp(error)) {
        discard();
        return false;
    }
    if (direct_) {
        temp_.clear();
        direct_ = false;
        return true;
    }
    int rc = 0;
    if (replace) {
        rc = ::rename(temp_.c_str(), target_.c_str());
    } else {
        rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a second name fails as the rename would.
            rc = ::link(temp_.c_str(), target_.c_str());
            if (rc == 0) ::unlink(temp_.c_str());
        }
    }
    if (rc != 0) {
        error = errno == EEXIST ? "\"" + target_ + "\" already exists"
                                : "cannot name the file \"" + target_ + "\": " + std::strerror(errno);
        discard();
        return false;
    }
    temp_.clear();
    release_slot(slot_);
    return true;
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty() && !direct_) ::unlink(temp_.c_str());
    temp_.clear();
    direct_ = false;
    release_slot(slot_);
}

bool write_output_file(const std::string& target, const void* data, size_t size, bool replace, std::string& error) {
    OutputFile file;
    if (!file.open(target, error)) return false;
    if (!file.write(data, size, error)) {
        error = "cannot write \"" + target + "\": " + error;
        return false;
    }
    return file.commit(replace, error);
}

OutputFileStream::~OutputFileStream() { close_checked(); }

int32_t OutputFileStream::write(const void* source, int32_t n) {
    if (closed_ || n <= 0 || !file_.stream()) return 0;
    const size_t done = std::fwrite(source, 1, size_t(n), file_.stream());
    if (done != size_t(n)) failed_ = true;
    return int32_t(done);
}

OutputFileStream* OutputFileStream::open_new(const char* target) {
    if (!target || !*target) return nullptr;
    auto* out = new OutputFileStream();
    std::string error;
    if (!out->open(target, error)) {
        delete out;
        return nullptr;
    }
    return out;
}

bool OutputFileStream::close_checked() {
    if (closed_) return !failed_;
    closed_ = true;
    std::string error;
    if (failed_) file_.discard();
    else if (!file_.commit(true, error)) failed_ = true;
    return !failed_;
}

void remove_pending_outputs() {
    for (int i = 0; i < kSlots; ++i)
        if (g_slot_state[i].load() == 2) ::unlink(g_slot_path[i]);
}

}  // namespace vexcode

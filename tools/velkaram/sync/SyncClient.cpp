/*
 * Drives a non-blocking TCP connection to the editor through four states. Idle waits for the retry
 * time and starts a lookup or a connect. Connecting watches the socket until it becomes writable,
 * Greeting sends the protocol greeting and waits for the editor's reply, and Open exchanges
 * messages. poll() is the only driver: it advances the state, flushes queued output and reads a
 * bounded amount into reader_, whose whole messages become events. Output from queue() collects in
 * out_ until flush() can send it, and each new connection resets the reader and asks again for
 * every name in names_, in order.
 */
#include "velkaram/SyncClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace velkaram {

namespace {

// The gap between connect attempts. A connect still pending five of these after it began is given
// up as ETIMEDOUT.
constexpr double kRetryMs = 1000.0;
// An editor that stops reading while the demo writes rows is given this much, then
// dropped, so that the preview never holds an unbounded queue.
constexpr size_t kOutputLimit = 1 << 20;
// At most 16 reads of 4096 bytes, so no more than 64 KiB is taken per poll.
constexpr int kPiecesPerPoll = 16;

}  // namespace

SyncClient::~SyncClient() { drop_socket(); }

bool SyncClient::parse_address(const std::string& text, std::string& host, uint16_t& port, std::string& why) {
    std::string port_text = text;
    host = "127.0.0.1";
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            why = "\"" + text + "\": expected [HOST]:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    if (host.empty()) host = "127.0.0.1";
    char* end = nullptr;
    const long p = port_text.empty() ? -1 : std::strtol(port_text.c_str(), &end, 10);
    if (p < 1 || p > 65535 || *end) {
        why = "\"" + text + "\": the port must be a number from 1 to 65535";
        return false;
    }
    port = uint16_t(p);
    return true;
}

std::string SyncClient::address() const {
    // Hosts containing ':' are bracketed, so the result parses back through parse_address.
    return (host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void SyncClient::drop_socket() {
    // Queued bytes belong to the old connection's stream; a new connection must begin with its own
    // greeting.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
}

void SyncClient::close(const std::string& why, std::vector<SyncEvent>& events) {
    // Only a connection that got as far as Greeting is reported as Disconnected. Clearing
    // waiting_said_ lets the next failed attempt report Waiting once more.
    const bool was_open = state_ == State::Open || state_ == State::Greeting;
    drop_socket();
    state_ = State::Idle;
    if (was_open) {
        SyncEvent e;
        e.kind = SyncEvent::Kind::Disconnected;
        e.why = why;
        events.push_back(e);
        waiting_said_ = false;
    }
}

// The editor's addresses, looked up on a thread of their own: a name can take the
// resolver seconds, and the frame loop waits for nobody. The thread owns its share of
// the result, so a preview that ends meanwhile does not wait for it either.
struct SyncClient::Lookup {
    std::mutex mutex;
    bool done = false;
    std::vector<Address> addresses;
    std::string why;
};

void SyncClient::start_connect(double now_ms, std::vector<SyncEvent>& events) {
    std::string why;
    if (addresses_.empty()) {
        // The lambda holds its own shared_ptr and copies of host and port, so the detached thread
        // never touches this object. Meanwhile poll() keeps calling here, ignoring next_try_,
        // until done is set.
        if (!lookup_) {
            lookup_ = std::make_shared<Lookup>();
            std::thread([lookup = lookup_, host = host_, port = port_] {
                addrinfo hints{};
                hints.ai_family = AF_UNSPEC;
                hints.ai_socktype = SOCK_STREAM;
                addrinfo* found = nullptr;
                std::vector<Address> addresses;
                std::string why;
                if (int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); r != 0) {
                    why = gai_strerror(r);
                } else {
                    for (addrinfo* a = found; a; a = a->ai_next) {
                        Address address;
                        if (a->ai_addrlen > sizeof address.storage) continue;
                        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
                        address.length = a->ai_addrlen;
                        address.family = a->ai_family;
                        address.protocol = a->ai_protocol;
                        addresses.push_back(address);
                    }
                    freeaddrinfo(found);
                }
                std::lock_guard<std::mutex> hold(lookup->mutex);
                lookup->addresses = std::move(addresses);
                lookup->why = why;
                lookup->done = true;
            }).detach();
        }
        std::vector<Address> found;
        {
            std::lock_guard<std::mutex> hold(lookup_->mutex);
            // Nothing is reported until the lookup ends; the next poll looks again.
            if (!lookup_->done) return;
            found = lookup_->addresses;
            why = lookup_->why;
        }
        // A failed lookup leaves addresses_ empty, so the next try after the retry gap starts a
        // fresh lookup.
        lookup_.reset();
        addresses_ = std::move(found);
    }
    // Set before the attempts, so both the retry gap and the connect timeout in poll() count from
    // here.
    next_try_ = now_ms + kRetryMs;
    for (const Address& a : addresses_) {
        fd_ = socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol);
        if (fd_ < 0) continue;
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A non-blocking connect returns at once; success or EINPROGRESS keeps the first such
        // socket. Any other failure moves on to the next address, and why keeps the last error.
        // TCP_NODELAY sends each small message at once instead of holding it back.
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0 || errno == EINPROGRESS) break;
        why = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) {
        state_ = State::Connecting;
        return;
    }
    if (!waiting_said_) {
        waiting_said_ = true;
        SyncEvent e;
        e.kind = SyncEvent::Kind::Waiting;
        e.why = why;
        events.push_back(e);
    }
}

void SyncClient::queue(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

bool SyncClient::flush(std::string& why) {
    size_t sent = 0;
    while (sent < out_.size()) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE. EAGAIN leaves the
        // unsent rest in out_ for the next poll.
        const ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        why = std::string("writing to the editor: ") + std::strerror(errno);
        return false;
    }
    out_.erase(out_.begin(), out_.begin() + ptrdiff_t(sent));
    if (out_.size() > kOutputLimit) {
        why = "the editor does not read what the preview sends";
        return false;
    }
    return true;
}

size_t SyncClient::add_track(const std::string& name) {
    names_.push_back(name);
    // In Greeting the request is not queued here, because the greeting reply makes take_messages
    // request every name in names_, this one included.
    if (state_ == State::Open || state_ == State::Greeting) reader_.set_track_count(uint32_t(names_.size()));
    if (state_ == State::Open) {
        std::vector<uint8_t> bytes;
        std::string why;
        if (sync_get_track(name, bytes, why)) queue(bytes);
    }
    return names_.size() - 1;
}

void SyncClient::send_row(int32_t row) {
    if (state_ == State::Open) queue(sync_set_row(row));
}

void SyncClient::poll(double now_ms, std::vector<SyncEvent>& events) {
    if (state_ == State::Idle) {
        if (now_ms < next_try_ && !lookup_) return;
        start_connect(now_ms, events);
        if (state_ == State::Idle) return;
    }
    if (state_ == State::Connecting) {
        int error = 0;
        socklen_t len = sizeof error;
        // Done once the socket can be written; its error says how it went.
        pollfd p{fd_, POLLOUT, 0};
        // A zero timeout: this only looks and never waits.
        const int ready = ::poll(&p, 1, 0);
        if (ready == 0) {
            if (now_ms < next_try_ + 4 * kRetryMs) return;  // still on its way
            error = ETIMEDOUT;
        } else if (ready < 0) {
            error = errno;
        } else {
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
        }
        if (error != 0) {
            drop_socket();
            state_ = State::Idle;
            if (!waiting_said_) {
                waiting_said_ = true;
                SyncEvent e;
                e.kind = SyncEvent::Kind::Waiting;
                e.why = std::strerror(error);
                events.push_back(e);
            }
            return;
        }
        state_ = State::Greeting;
        // A fresh reader, so no partial message from an earlier connection carries over.
        reader_ = SyncMessageReader();
        // The tracks are asked for as soon as the editor greets back.
        reader_.set_track_count(uint32_t(names_.size()));
        queue(sync_greeting());
    }
    std::string why;
    // Sends the greeting, queued just above, within the same poll.
    if (!out_.empty() && !flush(why)) return close(why, events);

    // What has come, up to a bound per poll: an editor that floods the connection
    // slows the preview's reaction to it, never its frames.
    uint8_t chunk[4096];
    for (int pieces = 0; pieces < kPiecesPerPoll; ++pieces) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            reader_.feed(chunk, size_t(n));
            // False means close() has already run and fd_ is -1, so nothing more may touch the
            // socket.
            if (!take_messages(events)) return;
            continue;
        }
        if (n == 0) return close("the editor closed the connection", events);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return close(std::string("reading from the editor: ") + std::strerror(errno), events);
    }
    // Sends the track requests queued when the editor's greeting arrived during this poll.
    if (!out_.empty() && !flush(why)) return close(why, events);
}

bool SyncClient::take_messages(std::vector<SyncEvent>& events) {
    std::string why;
    for (;;) {
        SyncMessage m;
        // The greeting may complete on a call that still answers NeedMore, so the change is
        // detected by comparing greeted() before and after, ahead of looking at r.
        const bool was_greeted = reader_.greeted();
        const SyncMessageReader::Result r = reader_.next(m, why);
        if (!was_greeted && reader_.greeted()) {
            state_ = State::Open;
            waiting_said_ = false;
            SyncEvent e;
            e.kind = SyncEvent::Kind::Connected;
            events.push_back(e);
            // Every track again, in the same order, so that indexes mean what they
            // meant on the last connection.
            for (const std::string& name : names_) {
                std::vector<uint8_t> bytes;
                if (sync_get_track(name, bytes, why)) queue(bytes);
            }
        }
        if (r == SyncMessageReader::Result::NeedMore) return true;
        if (r == SyncMessageReader::Result::Error) {
            close(why, events);
            return false;
        }
        SyncEvent e;
        e.kind = SyncEvent::Kind::Message;
        e.message = m;
        events.push_back(e);
    }
}

}  // namespace velkaram

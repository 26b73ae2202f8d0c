#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sync_test {

// The editor's part: a listening socket on loopback, one connection at a time.
class Editor {
public:
    Editor() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Editor() {
        drop();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    // Takes a waiting connection (the one before goes); false when none waits `ms`.
    bool accept_ready(int ms = 0) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        drop();
        conn_ = accept(listener_, nullptr, nullptr);
        fcntl(conn_, F_SETFL, O_NONBLOCK);
        return conn_ >= 0;
    }
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void send(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }
    // What the demo has sent so far on this connection.
    std::string& received() {
        char chunk[512];
        for (ssize_t n; conn_ >= 0 && (n = recv(conn_, chunk, sizeof chunk, 0)) > 0;) in_.append(chunk, size_t(n));
        return in_;
    }
    bool connected() const { return conn_ >= 0; }
    void drop() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
        in_.clear();
    }

private:
    int listener_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
    std::string in_;
};

}  // namespace sync_test

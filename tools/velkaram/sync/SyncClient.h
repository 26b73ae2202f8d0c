#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velkaram/SyncProtocol.h"

namespace velkaram {

// What happened on the connection since the last poll.
struct SyncEvent {
    enum class Kind {
        Waiting,       // no editor answered; the next try is about a second away (once per outage)
        Connected,     // greeted; the tracks were asked for again
        Disconnected,  // `why` says what ended it
        Message,
    };
    Kind kind = Kind::Message;
    std::string why;
    SyncMessage message;
};

// The demo's end of the connection to a tracker's editor, polled from the frame loop
// and never blocking it: the address is looked up and the connect runs in the
// background, tried again about once a second while nothing answers; reads take what is there; writes that the
// socket cannot take yet wait for the next poll. Each new connection greets, then asks
// for every track in the order they were given, as the tracker's library does.
class SyncClient {
public:
    SyncClient(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {}
    ~SyncClient();
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    // Parses "[HOST:]PORT" (HOST may be "[v6]"); false with the reason.
    static bool parse_address(const std::string& text, std::string& host, uint16_t& port, std::string& why);

    // The names asked for on each connection, in order; index = position.
    void set_tracks(std::vector<std::string> names) { names_ = std::move(names); }
    const std::vector<std::string>& tracks() const { return names_; }
    // A track found after the connection began: asked for at once when connected, as
    // the library does when the demo first uses it. Answers its index.
    size_t add_track(const std::string& name);

    // Does what is due at `now_ms` (a steady clock in milliseconds) and appends what
    // happened.
    void poll(double now_ms, std::vector<SyncEvent>& events);
    bool connected() const { return state_ == State::Open; }
    // Sends SET_ROW (nothing when not connected).
    void send_row(int32_t row);
    // Ends the connection, as the editor going away would (for a hostile message).
    void close(const std::string& why, std::vector<SyncEvent>& events);

    std::string address() const;

private:
    enum class State { Idle, Connecting, Greeting, Open };
    struct Address {
        sockaddr_storage storage{};
        socklen_t length = 0;
        int family = 0, protocol = 0;
    };
    struct Lookup;
    void start_connect(double now_ms, std::vector<SyncEvent>& events);
    void drop_socket();
    void queue(const std::vector<uint8_t>& bytes);
    bool flush(std::string& why);
    // Hands out the whole messages read so far; false when one ended the connection.
    bool take_messages(std::vector<SyncEvent>& events);

    std::string host_;
    uint16_t port_;
    std::vector<std::string> names_;
    State state_ = State::Idle;
    int fd_ = -1;
    double next_try_ = 0.0;
    bool waiting_said_ = false;
    SyncMessageReader reader_;
    std::vector<uint8_t> out_;
    std::shared_ptr<Lookup> lookup_;  // while the addresses are looked up
    std::vector<Address> addresses_;   // found once, kept for every later try
};

}  // namespace velkaram

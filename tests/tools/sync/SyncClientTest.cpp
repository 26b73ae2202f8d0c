/*
 * Drives SyncClient against a test Editor on loopback, calling poll() in a loop until a condition
 * holds or kPatienceMs runs out. The tests cover the greeting and the track requests, sent again
 * on each reconnection, and a key split across two reads. They also cover rows going out, a
 * disconnect on an unknown command, a single Waiting event while nothing listens, finding a
 * listener that appears later, address parsing, and a host name that does not resolve.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "velkaram/SyncClient.h"
#include "velkaram/SyncProtocol.h"
#include "tools/sync/TestEditor.h"

using velkaram::SyncClient;
using velkaram::SyncEvent;
using sync_test::Editor;

namespace {

// Generous on purpose: pump returns as soon as its condition holds, so the limit only matters on
// failure.
constexpr int kPatienceMs = 30000;

// Milliseconds on the steady clock, the time base passed to SyncClient::poll.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Polls the client until `done` says so; false when the patience ran out.
bool pump(SyncClient& client, std::vector<SyncEvent>& events, const std::function<bool()>& done) {
    // Each round passes the current time, so the client's own timers advance, then sleeps 5 ms.
    // The events gathered keep accumulating in `events`.
    const double until = now_ms() + kPatienceMs;
    while (now_ms() < until) {
        client.poll(now_ms(), events);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The expected request bytes come from the library's own encoder, so the test checks the order and
// the repetition of requests, not their encoding; a failure reason is ignored.
std::string get_track(const std::string& name) {
    std::vector<uint8_t> b;
    std::string why;
    velkaram::sync_get_track(name, b, why);
    return std::string(b.begin(), b.end());
}

// The bool comparison adds 0 or 1 per event.
size_t count(const std::vector<SyncEvent>& events, SyncEvent::Kind kind) {
    size_t n = 0;
    for (const SyncEvent& e : events) n += e.kind == kind;
    return n;
}

}  // namespace

TEST(SyncClient, GreetsAsksForItsTracksInOrderAndAsksAgainOnEachConnection) {
    Editor editor;
    SyncClient client("127.0.0.1", editor.port());
    client.set_tracks({"top:b2.colour.r", "top:b2.colour.g"});
    std::vector<SyncEvent> events;
    // The requests are expected back to back in the order given to set_tracks.
    const std::string asks = get_track("top:b2.colour.r") + get_track("top:b2.colour.g");

    // A second connection checks that the greeting and the track requests are sent again after a
    // reconnect.
    for (int connection = 0; connection < 2; ++connection) {
        events.clear();
        ASSERT_TRUE(pump(client, events, [&] { return editor.accept_ready(); }));
        // 19 is the length of "hello, synctracker!".
        ASSERT_TRUE(pump(client, events, [&] { return editor.received().size() >= 19; }));
        EXPECT_EQ(editor.received(), "hello, synctracker!");
        editor.received().clear();
        // The editor greets back and, as it does on connect, pauses and names its row;
        // its key then arrives in two pieces.
        editor.send(std::string("hello, demo!\x04\x01\x03\x00\x00\x00\x05", 19));
        ASSERT_TRUE(pump(client, events, [&] { return editor.received().size() >= asks.size(); }));
        EXPECT_EQ(editor.received(), asks) << "connection " << connection;
        const std::vector<uint8_t> key = velkaram::sync_set_key(1, {4, 0.5f, 1});
        // The key is cut after 6 bytes, with a poll in between, so the client must hold the
        // partial message until the rest arrives.
        editor.send(std::vector<uint8_t>(key.begin(), key.begin() + 6));
        client.poll(now_ms(), events);
        editor.send(std::vector<uint8_t>(key.begin() + 6, key.end()));
        // The two messages in the greeting's tail plus the key make three.
        ASSERT_TRUE(pump(client, events, [&] { return count(events, SyncEvent::Kind::Message) >= 3; }));
        // `events` was cleared at the top of the loop, so exactly one Connected is expected per
        // connection.
        EXPECT_EQ(count(events, SyncEvent::Kind::Connected), 1u);
        EXPECT_TRUE(events.back().message.kind == velkaram::SyncMessage::Kind::SetKey);
        EXPECT_EQ(events.back().message.key, (velkaram::SyncKey{4, 0.5f, 1}));
        EXPECT_TRUE(client.connected());

        // Rows go out as SET_ROW, and nothing else does.
        editor.received().clear();
        client.send_row(12);
        ASSERT_TRUE(pump(client, events, [&] { return editor.received().size() >= 5; }));
        EXPECT_EQ(editor.received(), std::string("\x03\x00\x00\x00\x0c", 5));

        // The editor goes away: said once, and the client tries again.
        editor.drop();
        ASSERT_TRUE(pump(client, events, [&] { return count(events, SyncEvent::Kind::Disconnected) == 1; }));
        EXPECT_FALSE(client.connected());
    }
}

TEST(SyncClient, AHostileMessageEndsTheConnectionWithItsReason) {
    Editor editor;
    SyncClient client("127.0.0.1", editor.port());
    client.set_tracks({"t"});
    std::vector<SyncEvent> events;
    ASSERT_TRUE(pump(client, events, [&] { return editor.accept_ready(); }));
    // A valid greeting followed by one command byte the client does not know; the Disconnected
    // event's reason must name it.
    editor.send(std::string("hello, demo!\x09", 13));
    ASSERT_TRUE(pump(client, events, [&] { return count(events, SyncEvent::Kind::Disconnected) == 1; }));
    EXPECT_NE(events.back().why.find("unknown command 0x09"), std::string::npos) << events.back().why;
}

TEST(SyncClient, WithoutAnEditorItSaysSoOnceAndKeepsTrying) {
    uint16_t port;
    {
        // The Editor is destroyed at the end of this block, leaving a port that was free a moment
        // ago and now has no listener.
        Editor gone;  // a port that nothing listens on once it is closed
        port = gone.port();
    }
    SyncClient client("127.0.0.1", port);
    std::vector<SyncEvent> events;
    const double start = now_ms();
    // The client keeps retrying for 2.5 seconds but must report Waiting only once.
    ASSERT_TRUE(pump(client, events, [&] { return now_ms() - start > 2500; }));
    EXPECT_EQ(count(events, SyncEvent::Kind::Waiting), 1u);
    EXPECT_FALSE(client.connected());

    // An editor that comes up later is found.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // If the port cannot be bound again, the discovery check is skipped rather than failed.
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0) {
        int conn = -1;
        ASSERT_TRUE(pump(client, events, [&] {
            pollfd p{listener, POLLIN, 0};
            // accept is called only after poll reports the listener ready, so pump's loop never
            // blocks.
            if (poll(&p, 1, 0) > 0) conn = accept(listener, nullptr, nullptr);
            return conn >= 0;
        }));
        close(conn);
    }
    close(listener);
}

TEST(SyncClient, ReadsItsAddress) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    for (const Case& c : {Case{"1338", true, "127.0.0.1", 1338}, Case{"editor.local:9000", true, "editor.local", 9000},
                          Case{"[::1]:1338", true, "::1", 1338}, Case{":77", true, "127.0.0.1", 77},
                          Case{"host:", false, "", 0}, Case{"70000", false, "", 0}, Case{"x:1y", false, "", 0}}) {
        std::string host, why;
        uint16_t port = 0;
        EXPECT_EQ(SyncClient::parse_address(c.text, host, port, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(SyncClient, ANameThatFindsNoAddressIsWaitedForWithTheResolversReason) {
    // The .invalid top-level name never resolves, so the client waits, with the resolver's reason
    // in `why`.
    SyncClient client("no-such-host.invalid", 1338);
    std::vector<SyncEvent> events;
    ASSERT_TRUE(pump(client, events, [&] { return count(events, SyncEvent::Kind::Waiting) == 1; }));
    EXPECT_FALSE(events.back().why.empty());
    EXPECT_FALSE(client.connected());
}

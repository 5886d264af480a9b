// The local event feed over real loopback sockets: the event texts, which client gets what, a
// second client waiting for the first, a client that stops reading, a port in use, shut-down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/SocketDebug.h"
#include "support/TestApp.h"

namespace {

using Clock = std::chrono::steady_clock;

// A client socket of the test; closed with the object.
class TestClient {
public:
    // The constructor does not fail when the connection does: it leaves the outcome in
    // `connected`, because one test expects to be refused.
    explicit TestClient(int port, int receiveBuffer = 0) {
        m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before connect, since TCP settles its window scaling during the handshake. Zero
        // leaves the system's default size.
        if (receiveBuffer > 0)
            ::setsockopt(m_Fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Success means only that the kernel has completed the handshake, which it does for a
        // client still in the backlog too. Tests therefore wait for HasClient() before they send
        // anything.
        connected = ::connect(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~TestClient() { Close(); }
    void Close() {
        if (m_Fd >= 0) ::close(m_Fd);
        // Marks the socket as closed, so that the destructor after an explicit Close does not
        // close a number the system may have given out again.
        m_Fd = -1;
    }
    bool Write(const std::string& text) {
        // A partial send counts as failure. MSG_NOSIGNAL turns a closed peer into an error return
        // instead of a SIGPIPE that would end the test program.
        return ::send(m_Fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // What arrives until `bytes` are in or `ms` have passed; "<closed>" appended at end of stream.
    std::string Read(size_t bytes, int ms) {
        std::string got;
        // One deadline for the whole call, so data that trickles in cannot stretch the wait.
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < bytes) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            // Also keeps a negative timeout from poll, which would take it as waiting without end.
            if (left <= 0) break;
            pollfd p{m_Fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[4096];
            // Takes no more than was asked for; further bytes stay in the socket for the next
            // Read. That is how a later Read(1, ...) can show whether anything extra was sent.
            const ssize_t n = ::recv(m_Fd, buf, std::min(sizeof buf, bytes - got.size()), 0);
            // Zero is the orderly end of the stream and a negative value an error such as a reset;
            // both are reported as closed.
            if (n <= 0) {
                got += "<closed>";
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    bool connected = false;

private:
    int m_Fd = -1;
};

// Polls, because the feed takes and drops clients without a frame being stepped. The condition is
// tested before the deadline, so one that already holds succeeds at once.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SocketDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port, so a test cannot collide with a running game
        // or another test; BoundPort() then tells which one it is.
        SocketDebug::Port = 0;
        // Short, so that the test with a waiting second client needs milliseconds rather than
        // seconds.
        SocketDebug::RecheckSeconds = 0.05;
    }
    void TearDown() override {
        // Both settings are static and would otherwise carry over into later tests.
        SocketDebug::Port = 10022;
        SocketDebug::RecheckSeconds = 5.0;
    }

    // A started feed: the component's Start opens the server.
    SocketDebug& StartFeed() {
        auto& go = app.Runtime().CreateObject("SocketDebug");
        auto& feed = go.AddComponent<SocketDebug>();
        // The port is open only after this frame, so callers may read BoundPort() on the returned
        // feed straight away. The reference is valid until the object is destroyed.
        app.Step(0.01);
        return feed;
    }

    testsupport::TestApp app;
};

TEST(SocketDebugText, EventTextsAreExact) {
    // The spacing is part of the text: there is none after the comma in a chip event, and the lane
    // number is quoted as a string.
    EXPECT_EQ(SocketDebug::GameStartEvent(), "{ \"Event\": \"EventGameStart\" }");
    EXPECT_EQ(SocketDebug::SettlementEvent(), "{ \"Event\": \"EventSettlement\" }");
    EXPECT_EQ(SocketDebug::ChipEvent(0), "{ \"Event\": \"EventChip\",\"Lane\": \"0\" }");
    EXPECT_EQ(SocketDebug::ChipEvent(7), "{ \"Event\": \"EventChip\",\"Lane\": \"7\" }");
}

TEST_F(SocketDebugTest, AClientGetsOnlyTheEventsAfterItConnected) {
    auto& feed = StartFeed();
    ASSERT_GT(feed.BoundPort(), 0);
    SocketDebug::Send(SocketDebug::ChipEvent(3));  // nobody listens: dropped
    TestClient client(feed.BoundPort());
    ASSERT_TRUE(client.connected);
    // Without this wait the events below could be sent while the client is still in the backlog,
    // and be dropped like the one above.
    ASSERT_TRUE(WaitFor([&] { return feed.HasClient(); }));
    SocketDebug::Send(SocketDebug::GameStartEvent());
    SocketDebug::Send(SocketDebug::ChipEvent(2));
    // The events arrive back to back in one stream, in the order they were sent, so the expected
    // text is their plain concatenation.
    const std::string expected = SocketDebug::GameStartEvent() + SocketDebug::ChipEvent(2);
    EXPECT_EQ(client.Read(expected.size(), 2000), expected);
    EXPECT_EQ(client.Read(1, 100), "");  // nothing more, no delimiter
}

TEST_F(SocketDebugTest, IsHeardOnlyWhileAClientIsConnected) {
    EXPECT_FALSE(SocketDebug::IsHeard()) << "no feed";
    auto& feed = StartFeed();
    EXPECT_FALSE(SocketDebug::IsHeard()) << "a feed without a client";
    auto client = std::make_unique<TestClient>(feed.BoundPort());
    ASSERT_TRUE(WaitFor([&] { return feed.HasClient(); }));
    EXPECT_TRUE(SocketDebug::IsHeard());
    client.reset();
    // The feed notices the closed socket a little later, so the change is waited for before
    // IsHeard() is checked.
    ASSERT_TRUE(WaitFor([&] { return !feed.HasClient(); }));
    EXPECT_FALSE(SocketDebug::IsHeard()) << "the client left";
}

TEST_F(SocketDebugTest, TextFromTheClientIsReadAndIgnored) {
    auto& feed = StartFeed();
    TestClient client(feed.BoundPort());
    ASSERT_TRUE(WaitFor([&] { return feed.HasClient(); }));
    ASSERT_TRUE(client.Write(std::string(5000, 'x') + "{\"cmd\":\"quit\"}\n"));
    // That nothing happens cannot be waited for, so the feed gets some time to read the text
    // before the client is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(feed.HasClient());
    SocketDebug::Send(SocketDebug::SettlementEvent());
    EXPECT_EQ(client.Read(SocketDebug::SettlementEvent().size(), 2000), SocketDebug::SettlementEvent());
}

TEST_F(SocketDebugTest, ASecondClientWaitsUntilTheFirstHasLeft) {
    auto& feed = StartFeed();
    auto first = std::make_unique<TestClient>(feed.BoundPort());
    ASSERT_TRUE(WaitFor([&] { return feed.ClientsServed() == 1 && feed.HasClient(); }));
    TestClient second(feed.BoundPort());
    ASSERT_TRUE(second.connected);                                // waits in the backlog
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // several re-checks
    // The second connection has succeeded for the kernel, but the feed has not taken it, so the
    // count stays at one.
    EXPECT_EQ(feed.ClientsServed(), 1);

    const std::string a = SocketDebug::ChipEvent(1);
    SocketDebug::Send(a);
    EXPECT_EQ(first->Read(a.size(), 2000), a);
    EXPECT_EQ(second.Read(1, 150), "");

    first.reset();
    // HasClient() alone could still be true for the first client; the count of two shows that the
    // second one is now held.
    ASSERT_TRUE(WaitFor([&] { return feed.ClientsServed() == 2 && feed.HasClient(); }));
    const std::string b = SocketDebug::ChipEvent(5);
    SocketDebug::Send(b);
    EXPECT_EQ(second.Read(b.size(), 2000), b);
}

TEST_F(SocketDebugTest, AClientThatStopsReadingIsDroppedAndSendNeverWaits) {
    auto& feed = StartFeed();
    TestClient stuck(feed.BoundPort(), 4096);
    ASSERT_TRUE(WaitFor([&] { return feed.HasClient(); }));
    // 400 blocks of 64 KiB are 25 MiB, sent to a client that never reads and asked for a receive
    // buffer of only 4096 bytes. The loop below ends early once the feed has dropped it.
    const std::string big(64 * 1024, 'z');
    // Far more than the socket buffers hold; the caller only queues.
    for (int i = 0; i < 400 && feed.HasClient(); ++i) SocketDebug::Send(big);
    EXPECT_TRUE(WaitFor([&] { return !feed.HasClient(); }, 10000));
    // The next client is served as usual.
    TestClient next(feed.BoundPort());
    ASSERT_TRUE(WaitFor([&] { return feed.ClientsServed() == 2 && feed.HasClient(); }));
    SocketDebug::Send(SocketDebug::GameStartEvent());
    // Also shows that nothing queued for the dropped client is passed on: a leftover would put z's
    // in front of the event.
    EXPECT_EQ(next.Read(SocketDebug::GameStartEvent().size(), 2000), SocketDebug::GameStartEvent());
}

TEST_F(SocketDebugTest, APortInUseIsLoggedAndLeavesTheFeedOff) {
    const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is left at zero, so bind picks a free one and getsockname then writes it into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
    // Replaces the zero from SetUp and has to come before StartFeed, which opens the port. The
    // number in addr is in network byte order.
    SocketDebug::Port = ntohs(addr.sin_port);

    auto& feed = StartFeed();
    // Zero is how a feed without a server shows itself; sending to it below must simply do
    // nothing.
    EXPECT_EQ(feed.BoundPort(), 0);
    EXPECT_TRUE(app.LogCapture().Contains(
        engine::LogType::Warning,
        "SocketDebug: bind 127.0.0.1:" + std::to_string(SocketDebug::Port) + ": Address already in use"));
    SocketDebug::Send(SocketDebug::GameStartEvent());
    EXPECT_FALSE(feed.HasClient());
    ::close(busy);
}

TEST_F(SocketDebugTest, DestroyingTheFeedClosesItsClientAndEndsSending) {
    SocketDebug::RecheckSeconds = 5.0;  // the listener sits in its long wait while the client is held
    auto& feed = StartFeed();
    // Copied now, because the reference to the feed is dangling after Destroy and the port is
    // needed once more at the end.
    const int port = feed.BoundPort();
    TestClient client(port);
    ASSERT_TRUE(WaitFor([&] { return feed.HasClient(); }));
    // Gives the listener time to enter that wait, so the shut-down has to get it out of there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    app.Runtime().Destroy(*app.Runtime().Find("SocketDebug"));
    EXPECT_EQ(SocketDebug::Instance(), nullptr);
    // The marker alone: the stream ends without a single byte before it.
    EXPECT_EQ(client.Read(1, 2000), "<closed>");
    SocketDebug::Send(SocketDebug::GameStartEvent());  // no feed: nothing happens
    TestClient late(port);
    // The listening socket is gone as well, so the connection is refused rather than left waiting
    // in a backlog.
    EXPECT_FALSE(late.connected);
}

}  // namespace

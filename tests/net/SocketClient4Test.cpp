// The socket client against a small loopback server made here: connecting, sending, receiving split
// and merged frames, resynchronising after garbage, losses and failed connections reported on the main
// thread. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/Loom.h"
#include "net/AESHelper.h"
#include "net/ServerFrame.h"
#include "net/SocketClient4.h"
#include "support/FramedSocket.h"
#include "support/LoopbackListener.h"
#include "support/TestApp.h"

namespace {

using namespace std::chrono_literals;
// Exactly 16 characters, like the wrong key used further down. The 12 character key in
// ConnectDoesNothingWithoutAPortOrWhileConnected shows that another length stops the client from
// connecting at all.
constexpr const char* kKey = "TestKey-16-bytes";
// An upper limit, not a delay: a wait whose condition comes true returns at once, so only a
// failing test spends the full ten seconds.
constexpr auto kBound = 10s;

// One listening socket on 127.0.0.1 (port 0) that serves one client at a time, byte for byte.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string key = kKey) : m_Client(std::move(key), EFrameDirection::Outbound) {}
    int Port() const { return m_Listener.Port(); }

    // Asks for a pending connection first, so a test that expects no client gets false after the
    // given wait instead of blocking in Accept. It runs no frames while it waits.
    bool Accept(std::chrono::milliseconds wait = kBound) {
        if (!m_Listener.Pending(wait)) return false;
        m_Client.Adopt(m_Listener.Accept());
        return m_Client.IsOpen();
    }
    // ASSERT_TRUE needs a void function and leaves only this one: after a failed send the test is
    // marked as failed but its body goes on.
    void Write(const std::string& bytes) { ASSERT_TRUE(m_Client.Send(bytes)); }
    void WriteMessage(const std::string& json) { Write(m_Client.Encode(json).value()); }
    // Closes only the accepted connection. The listener stays open, so the same server can accept
    // the client again on the same port.
    void DropClient() { m_Client.Close(); }

    // The next message the client sent, decoded as a server decodes it.
    std::optional<std::string> ReadMessage() { return m_Client.ReadMessage(kBound); }

private:
    testsupport::LoopbackListener m_Listener;
    testsupport::FramedSocket m_Client;
};

// A name lookup that answers only once released, as a resolver that does not answer; it keeps its
// state alive by itself, so a lookup left running outlives the client harmlessly.
class HangingResolver {
public:
    SocketClient4::Resolver Resolver(int port) {
        return [state = m_State, port](const std::string&, int) {
            std::unique_lock lock(state->lock);
            ++state->started;
            state->changed.notify_all();
            // The wait gives up the mutex, so several lookups can hang here together. Once
            // released is set it stays set, and later lookups pass straight through.
            state->changed.wait(lock, [&] { return state->released; });
            // Counted before the address is resolved: finished means let through the gate, not yet
            // returned to the caller.
            ++state->finished;
            state->changed.notify_all();
            return SocketClient4::SystemResolver("127.0.0.1", port);
        };
    }
    // The count is a running total, not the number hanging now. With the first lookup still held,
    // a second one is awaited with n = 2.
    bool WaitStarted(int n) {
        std::unique_lock lock(m_State->lock);
        return m_State->changed.wait_for(lock, kBound, [&] { return m_State->started >= n; });
    }
    // Lets every lookup answer and waits until they have.
    bool ReleaseAndWait() {
        std::unique_lock lock(m_State->lock);
        m_State->released = true;
        m_State->changed.notify_all();
        // With no lookup started both counts are 0 and this returns at once, which also makes a
        // repeated call from the destructor harmless.
        return m_State->changed.wait_for(lock, kBound, [&] { return m_State->finished == m_State->started; });
    }
    // Lets held lookups go even when a failed ASSERT leaves the test early, so no thread stays
    // blocked on the condition.
    ~HangingResolver() { ReleaseAndWait(); }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        int started = 0;
        int finished = 0;
    };
    std::shared_ptr<State> m_State = std::make_shared<State>();
};

int LogCount(testsupport::TestApp& app, const std::string& text) {
    int n = 0;
    // Compares the whole line, so a message with anything added before or after it does not count.
    // The bool adds 0 or 1.
    for (const auto& line : app.LogCapture().Lines()) n += line.text == text;
    return n;
}

struct Received {
    std::string name, text;
    std::thread::id thread;
};

// The received list has no lock. It relies on the callbacks running on the main thread, the same
// one that pumps frames and reads the list, and each entry keeps its thread id so that a test can
// check this.
class SocketClient4Test : public ::testing::Test {
protected:
    SocketClient4Test() { Loom::Initialize(); }

    // Registers a recorder under each name.
    void Record(SocketClient4& client, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // The callback holds a pointer to the fixture, so a client must not outlive it; the
            // clients are locals of the test bodies and go first. Clients that record the same
            // name add to one shared count.
            client.RegMessageCallback(name, [this, name = std::string(name)](const std::string& text) {
                received.push_back({name, text, std::this_thread::get_id()});
            });
        }
    }
    // Runs frames (the main thread) until the condition holds; false after the bound.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        // The condition is tested before the clock and before any frame, so one that already holds
        // returns true without a step. A condition that is never true turns this into a quiet
        // period: frames run for the whole bound, giving an unwanted event time to show up.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            app.Step(0.01);
            // Gives the network threads time to work between frames and keeps the loop from
            // spinning.
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& r : received) n += r.name == name;
        return n;
    }
    std::vector<std::string> Texts(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& r : received) {
            if (r.name == name) out.push_back(r.text);
        }
        return out;
    }
    bool AllOnMainThread() const {
        // An empty list also gives true, so the tests pair this with a check that something
        // arrived.
        for (const auto& r : received) {
            if (r.thread != mainThread) return false;
        }
        return true;
    }
    // Connects the client to the server and waits for "Connected".
    void Connect(SocketClient4& client, LoopbackServer& server) {
        // Compares with the count from before the call, so the helper also works for a reconnect,
        // when an earlier "Connected" is already in the list.
        const int before = Count("Connected");
        client.ConnectServer();
        // No frames run during this wait, so the connection has to reach the server without
        // app.Step; only the report needs the pumping that follows.
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(PumpUntil([&] { return Count("Connected") > before; }));
    }

    testsupport::TestApp app;
    std::vector<Received> received;
    const std::thread::id mainThread = std::this_thread::get_id();
};

}  // namespace

TEST_F(SocketClient4Test, ConnectsSendsAndHandsMessagesToTheirHandlers) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "Echo"});
    EXPECT_FALSE(client.IsConnected());
    Connect(client, server);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(Texts("Connected"), std::vector<std::string>{"服务器连接成功"});

    const std::string hello = R"({"func":"Login","nickname":"鼓手"})";
    EXPECT_TRUE(client.SendMessage(hello));
    EXPECT_EQ(server.ReadMessage(), hello);

    const std::string echo = R"({"func":"Echo","status":"ok","result":{"n":1}})";
    server.WriteMessage(echo);
    ASSERT_TRUE(PumpUntil([&] { return Count("Echo") == 1; }));
    // The handler gets the complete JSON text as sent, not just its result part.
    EXPECT_EQ(Texts("Echo"), std::vector<std::string>{echo});
    EXPECT_TRUE(AllOnMainThread());
}

TEST_F(SocketClient4Test, SplitAndMergedFramesArriveWholeAndInOrder) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "Msg"});
    Connect(client, server);

    const auto frame = [](int n) {
        return ServerFrame::EncodeInbound(kKey, R"({"func":"Msg","n":)" + std::to_string(n) + "}").value();
    };
    const std::string first = frame(1);
    server.Write(first.substr(0, 7));  // not even a whole header
    // The pause matters as much as the check: without it TCP could join the pieces and the client
    // would never see a frame cut in two. The cuts fall after 7 and after 27 bytes.
    EXPECT_FALSE(PumpUntil([&] { return Count("Msg") > 0; }, 120ms));
    server.Write(first.substr(7, 20));
    EXPECT_FALSE(PumpUntil([&] { return Count("Msg") > 0; }, 120ms)) << "a part of a frame is no message";
    // The rest of frame 1 and two whole frames go out in one write, so a single read may hold the
    // ends of three messages. All must come out, in order.
    server.Write(first.substr(27) + frame(2) + frame(3));
    ASSERT_TRUE(PumpUntil([&] { return Count("Msg") == 3; }));
    EXPECT_EQ(Texts("Msg"), (std::vector<std::string>{R"({"func":"Msg","n":1})", R"({"func":"Msg","n":2})",
                                                      R"({"func":"Msg","n":3})"}));
}

TEST_F(SocketClient4Test, GarbageAndBadMessagesAreSkippedAndTheNextFrameStillArrives) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "ConnectFailed", "Disconnect", "Msg"});
    Connect(client, server);

    server.Write("8080zFFFFFFFF");                         // a length that cannot be parsed
    server.Write("8080000000010" + std::string(16, 'A'));  // frames whose payload does not decode
    server.WriteMessage(R"({"no":"func"})");
    server.WriteMessage(R"({"func":"Connected"})");  // a peer cannot fake the local events
    server.WriteMessage(R"({"func":"Disconnect"})");
    // A well-formed frame under another key of the right length. Its n is 0 and the good message
    // has n = 1, so the text check below tells which one got through.
    server.Write(ServerFrame::EncodeInbound("WrongKey-16-byte", R"({"func":"Msg","n":0})").value());
    server.WriteMessage(R"({"func":"Msg","n":1})");
    // The stream keeps its order, so once this last message has arrived, everything written before
    // it has been dealt with and the counts below are final.
    ASSERT_TRUE(PumpUntil([&] { return Count("Msg") == 1; }));
    EXPECT_EQ(Texts("Msg"), std::vector<std::string>{R"({"func":"Msg","n":1})"});
    // The one event comes from Connect itself; the message the server sent under that name added
    // nothing.
    EXPECT_EQ(Count("Connected"), 1);
    EXPECT_EQ(Count("Disconnect"), 0);
    EXPECT_TRUE(client.IsConnected());
    // Said once with its cause, not once per message.
    EXPECT_EQ(
        LogCount(app, "SocketClient4: dropped a server message that does not decode (Base64, key or gzip)"),
        1);
}

TEST_F(SocketClient4Test, ALostConnectionIsReportedOnTheMainThreadWhenASendFails) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "Disconnect"});
    Connect(client, server);
    server.DropClient();

    // Sent from another thread, as the versus hits are; the report still comes on the main thread.
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const auto until = std::chrono::steady_clock::now() + kBound;
        // Repeats because the first sends after the peer has closed can still succeed: TCP reports
        // the loss only on a later call. The time limit ends the thread even if no report ever
        // comes.
        while (!stop && std::chrono::steady_clock::now() < until) {
            client.SendMessage(R"({"func":"Heartbeat"})");
            std::this_thread::sleep_for(20ms);
        }
    });
    // Kept in a variable rather than asserted here: an ASSERT would leave the test with the thread
    // still joinable, and its destructor would then end the whole program.
    const bool reported = PumpUntil([&] { return Count("Disconnect") > 0; });
    stop = true;
    sender.join();
    ASSERT_TRUE(reported);
    // Leaves time for a second report, so the comparison with a one-element list also proves that
    // the loss is told once.
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(Texts("Disconnect"), std::vector<std::string>{"服务端断开连接，是否重连？"});
    EXPECT_TRUE(AllOnMainThread());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.SendMessage(R"({"func":"Heartbeat"})"));
}

TEST_F(SocketClient4Test, ARefusedConnectionRaisesConnectFailedAndCanBeRetried) {
    int port = 0;
    {
        // The inner scope destroys the listener, leaving a port number that was valid a moment ago
        // and now refuses connections.
        LoopbackServer closed;  // a port where nothing listens any more
        port = closed.Port();
    }
    SocketClient4 client("127.0.0.1", port, kKey);
    Record(client, {"Connected", "ConnectFailed"});
    client.ConnectServer();
    ASSERT_TRUE(PumpUntil([&] { return Count("ConnectFailed") == 1; }));
    EXPECT_EQ(Texts("ConnectFailed"), std::vector<std::string>{"连接服务器失败，是否重试？"});
    EXPECT_FALSE(client.IsConnected());
    client.ConnectServer();  // back to idle: a retry runs again
    ASSERT_TRUE(PumpUntil([&] { return Count("ConnectFailed") == 2; }));
    EXPECT_EQ(Count("Connected"), 0);
    EXPECT_TRUE(AllOnMainThread());
    EXPECT_EQ(LogCount(app, "Connect error : Connection refused"), 1) << "the cause once, not once per retry";
}

TEST_F(SocketClient4Test, AServerThatKeepsClosingTheConnectionIsLoggedOnceUntilAMessageComesThrough) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "Msg"});
    const std::string closed = "The server closed the connection";
    for (int round = 0; round < 2; ++round) {
        Connect(client, server);
        server.DropClient();
        // In the second round the line from the first already satisfies this, so it returns at
        // once. The quiet period after the loop is what would reveal a second line.
        ASSERT_TRUE(PumpUntil([&] { return LogCount(app, closed) == 1; }));
        client.CloseSocket();
    }
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(LogCount(app, closed), 1);

    Connect(client, server);
    server.WriteMessage(R"({"func":"Msg"})");
    // The delivered message is what separates this loss from the first two: after it the same text
    // is logged again, making 2.
    ASSERT_TRUE(PumpUntil([&] { return Count("Msg") == 1; }));
    server.DropClient();
    EXPECT_TRUE(PumpUntil([&] { return LogCount(app, closed) == 2; }))
        << "a working connection makes it news";
    client.CloseSocket();
    EXPECT_EQ(LogCount(app, closed), 2) << "our own close is no loss";
}

TEST_F(SocketClient4Test, AHangingNameLookupFailsWithinItsTimeOutAndACloseNeverWaitsForIt) {
    LoopbackServer server;
    HangingResolver resolver;
    SocketClient4 client("game.test", server.Port(), kKey);
    // The short limit makes the first attempt fail while its lookup is still held by the resolver.
    client.SetResolver(resolver.Resolver(server.Port()), 300);
    Record(client, {"Connected", "ConnectFailed"});

    client.ConnectServer();
    ASSERT_TRUE(PumpUntil([&] { return Count("ConnectFailed") == 1; }));
    EXPECT_TRUE(app.LogCapture().Contains(
        engine::LogType::Error, "Connect error : the name lookup of game.test did not answer in time"));

    // A close while the next lookup hangs returns while it still hangs, and reports nothing.
    client.ConnectServer();
    // The first lookup still hangs and counts as 1, so 2 means that the second attempt has reached
    // the resolver.
    ASSERT_TRUE(resolver.WaitStarted(2));
    // Runs on another thread so that a close that blocks shows up as a failed check instead of
    // freezing the test.
    auto closing = std::async(std::launch::async, [&] { client.CloseSocket(); });
    const bool closed = closing.wait_for(kBound) == std::future_status::ready;
    EXPECT_TRUE(closed) << "the close waited for the lookup";
    // Must come before closing.wait(): a close that did wait for the lookup could only return
    // after this release.
    ASSERT_TRUE(resolver.ReleaseAndWait());
    closing.wait();
    PumpUntil([] { return false; }, 200ms);
    // Still the 1 from the attempt that timed out; the closed attempt added no report.
    EXPECT_EQ(Count("ConnectFailed"), 1);
    EXPECT_EQ(Count("Connected"), 0);
    EXPECT_FALSE(server.Accept(100ms)) << "the late answer is dropped";

    // A lookup that answers in time connects as before.
    HangingResolver prompt;
    SocketClient4 other("game.test", server.Port(), kKey);
    other.SetResolver(prompt.Resolver(server.Port()));
    Record(other, {"Connected"});
    other.ConnectServer();
    // Waiting for the start proves that the injected resolver is in use before it is released.
    ASSERT_TRUE(prompt.WaitStarted(1));
    ASSERT_TRUE(prompt.ReleaseAndWait());
    ASSERT_TRUE(server.Accept());
    EXPECT_TRUE(PumpUntil([&] { return Count("Connected") == 1; }));
}

TEST_F(SocketClient4Test, AnUnresolvableHostTakesTheConnectFailedPathPromptly) {
    // The .invalid top-level domain is reserved and never resolves, so the result does not depend
    // on a real host.
    SocketClient4 client("nonexistent.invalid", 8714, kKey);
    Record(client, {"Connected", "ConnectFailed"});
    client.ConnectServer();
    ASSERT_TRUE(PumpUntil([&] { return Count("ConnectFailed") == 1; }));
    EXPECT_TRUE(AllOnMainThread());
    // "No such name" is the usual answer; a resolver that cannot be reached is a connect error.
    bool explained = app.LogCapture().Contains("网络层错误，无效的主机名！");
    for (const auto& line : app.LogCapture().Lines()) explained |= line.text.starts_with("Connect error : ");
    EXPECT_TRUE(explained);
}

TEST_F(SocketClient4Test, ConnectDoesNothingWithoutAPortOrWhileConnected) {
    LoopbackServer server;
    SocketClient4 none("127.0.0.1", 0, kKey);
    Record(none, {"Connected", "ConnectFailed"});
    none.ConnectServer();

    SocketClient4 badKey("127.0.0.1", server.Port(), "not 16 bytes");
    Record(badKey, {"Connected", "ConnectFailed"});
    badKey.ConnectServer();
    // Also shows that no connection is left pending, so the Accept inside Connect below can only
    // take the third client.
    EXPECT_FALSE(server.Accept(200ms));
    // The rejected key must not appear in the log.
    EXPECT_FALSE(app.LogCapture().Contains("not 16 bytes"));

    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "ConnectFailed"});
    Connect(client, server);
    client.ConnectServer();
    EXPECT_FALSE(server.Accept(200ms));  // no second connection
    PumpUntil([] { return false; }, 100ms);
    // All three clients record into the same list, so one "Connected" and no "ConnectFailed" also
    // prove that the clients without a port or with a bad key reported nothing.
    EXPECT_EQ(Count("Connected"), 1);
    EXPECT_EQ(Count("ConnectFailed"), 0);
    EXPECT_FALSE(none.IsConnected());
}

TEST_F(SocketClient4Test, ANewConnectionStartsWithAnEmptyBuffer) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "Msg"});
    Connect(client, server);
    // Half a frame, then a close: none of it may be taken as the start of the next stream.
    server.Write(ServerFrame::EncodeInbound(kKey, R"({"func":"Msg","n":0})")->substr(0, 30));
    // Besides the check, the pause lets the half frame reach the client before the close;
    // otherwise there might be nothing left over to discard.
    EXPECT_FALSE(PumpUntil([&] { return Count("Msg") > 0; }, 120ms));
    client.CloseSocket();
    EXPECT_FALSE(client.IsConnected());
    Connect(client, server);
    server.WriteMessage(R"({"func":"Msg","n":1})");
    ASSERT_TRUE(PumpUntil([&] { return Count("Msg") == 1; }));
    EXPECT_EQ(Texts("Msg"), std::vector<std::string>{R"({"func":"Msg","n":1})"});
}

TEST_F(SocketClient4Test, WithoutAKeyOfItsOwnTheClientUsesTheConfiguredServerKey) {
    // Clears the keys before and after, so that neither an earlier test's keys nor this one's
    // affect another test.
    AESHelper::ClearKeys();
    const auto settings = nlohmann::json::parse(app.Runtime().Data().ReadFile("BuildSettings.json").value());
    // The server takes its key from the same settings file, so a message readable in both
    // directions shows that the client found that key by itself.
    LoopbackServer server(settings.at("serverKey").get<std::string>());
    SocketClient4 client("127.0.0.1", server.Port());
    Record(client, {"Connected", "Msg"});
    Connect(client, server);
    EXPECT_TRUE(client.SendMessage(R"({"func":"Heartbeat"})"));
    EXPECT_EQ(server.ReadMessage(), R"({"func":"Heartbeat"})");
    server.WriteMessage(R"({"func":"Msg"})");
    EXPECT_TRUE(PumpUntil([&] { return Count("Msg") == 1; }));
    AESHelper::ClearKeys();
}

TEST_F(SocketClient4Test, ClosingWhileConnectingReportsNothing) {
    LoopbackServer server;
    SocketClient4 client("127.0.0.1", server.Port(), kKey);
    Record(client, {"Connected", "ConnectFailed", "Disconnect"});
    client.ConnectServer();
    // The server never calls Accept, but the system may complete a loopback connection by itself,
    // so the close can fall before or after the connect succeeds. Neither case may report
    // anything.
    client.CloseSocket();
    PumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(client.IsConnected());
}

// The TCP client under both server connections: connects in the background, writes outbound
// server frames, cuts inbound frames out of the stream on a receive thread of its own, and runs every
// message handler, by the message's "func" name, on the main thread. "Connected", "ConnectFailed" and
// "Disconnect" reach the owner through the same handler table, also on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SocketClient4 {
public:
    using MessageCallback = std::function<void(const std::string&)>;

    static constexpr size_t BUFFER_SIZE = 262144;
    static constexpr int receivePassMs = 50;
    // A send that cannot go out within this time counts as a lost connection.
    static constexpr int sendTimeoutMs = 5000;
    // Bounds a whole connection attempt, name lookup included.
    static constexpr int connectTimeoutMs = 10000;
    // A name lookup that takes longer fails the attempt (a resolver that does not answer).
    static constexpr int lookupTimeoutMs = 5000;

    // What a name lookup found: the addresses in the resolver's order, or an EAI_ error code.
    struct ResolvedAddress {
        int family = 0;
        std::string sockaddr;  // the bytes of a socket address of that family, port included
    };
    struct Resolution {
        int error = 0;  // 0 with no address: the name has none
        std::vector<ResolvedAddress> addresses;
    };
    // Blocks until the lookup ends. It runs on a thread of its own and may go on after the attempt
    // has given up or the client has closed; its result is then dropped.
    using Resolver = std::function<Resolution(const std::string& host, int port)>;
    // The system's resolver (getaddrinfo, TCP).
    static Resolution SystemResolver(const std::string& host, int port);

    // Uses key number 0 of AESHelper, as it stands when a connection starts.
    SocketClient4(std::string host, int port);
    // Uses the given key text (16 characters) for every connection.
    SocketClient4(std::string host, int port, std::string key);
    // Closes the connection and waits for its threads.
    ~SocketClient4();
    SocketClient4(const SocketClient4&) = delete;
    SocketClient4& operator=(const SocketClient4&) = delete;

    // Main thread, before ConnectServer: the resolver and how long a lookup may take.
    void SetResolver(Resolver resolver, int timeoutMs = lookupTimeoutMs);

    // Replaces an earlier handler of that name.
    void RegMessageCallback(const std::string& method, MessageCallback callback);
    // Runs the handler of that name on the calling thread; nothing when there is none.
    void Call(const std::string& method, const std::string& str);

    // Main thread. Returns at once; "Connected" or "ConnectFailed" follows. Nothing while a
    // connection exists or when the port is 0.
    void ConnectServer();
    bool IsConnected() const;
    // Any thread; sends of one client never interleave. False when nothing was written: not
    // connected, not encodable, too long (silently), or the connection broke ("Disconnect" follows).
    bool SendMessage(const std::string& data);
    // Stops the receive thread (joined), closes the socket. Nothing when there is no connection.
    // Never waits for a name lookup in progress.
    void CloseSocket();
    // Main thread: decodes one inbound payload and hands it to its handler.
    void OnReceive(const std::string& payload);

    const std::string& Host() const;
    int Port() const;

    // The texts handed to the local events' handlers.
    static const char* const connectedText;
    static const char* const connectFailedText;
    static const char* const disconnectText;

private:
    struct Connection;
    struct Shared;
    std::shared_ptr<Shared> m_Shared;
};

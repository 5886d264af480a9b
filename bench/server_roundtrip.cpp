// Round trip of a song start on loopback: a logged-in client sends StartGame to an in-process local
// game server and waits for its reply; prints the median and the 99th percentile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/FrameReader.h"
#include "net/ServerFrame.h"
#include "server/GameServer.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"

namespace {

// The program opens a store in a fresh temporary folder, starts a server over it and connects one
// blocking TCP client from the same process. After a login whose reply supplies the user id and
// token, it sends one prebuilt frame again and again, reading each reply before the next send, so
// a single request is in flight at a time. The exit code stays 1 unless every round trip succeeds.
constexpr const char* kKey = "BenchKey-16-byte";
constexpr int kWarmup = 200;
constexpr int kSamples = 5000;

class Client {
public:
    // A failed connect closes the socket and leaves the descriptor at -1, which Ok() reports and
    // the destructor skips.
    explicit Client(int port) {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_Fd);
            m_Fd = -1;
        }
        const int one = 1;
        // Without TCP_NODELAY the kernel could hold back a small frame while earlier data awaits
        // its acknowledgement, and that delay would end up in the samples.
        if (m_Fd >= 0) ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    bool Ok() const { return m_Fd >= 0; }
    bool Send(const std::string& frame) {
        // A partial send counts as failure, as nothing resends the rest. MSG_NOSIGNAL turns a
        // closed peer into an error return instead of a SIGPIPE that would end the process.
        return ::send(m_Fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // The next reply, decoded; nullopt after 5 s or when the connection ends.
    std::optional<nlohmann::json> Read() {
        for (int pass = 0; pass < 100; ++pass) {
            // Buffered bytes are tried before polling because one recv may bring several frames;
            // polling first could wait for data that has already arrived.
            if (auto payload = m_Reader.Next(0)) {
                const auto text = ServerFrame::DecodeInboundPayload(kKey, *payload);
                if (!text) return std::nullopt;
                return nlohmann::json::parse(*text, nullptr, false);
            }
            pollfd p{m_Fd, POLLIN, 0};
            // A pass without data costs up to 50 ms, so 100 of them make the 5 s limit.
            if (::poll(&p, 1, 50) != 1) continue;
            const auto free = m_Reader.FreeSpace();
            const ssize_t n = ::recv(m_Fd, free.data(), free.size(), 0);
            if (n <= 0) return std::nullopt;
            m_Reader.Commit(static_cast<size_t>(n));
        }
        return std::nullopt;
    }

private:
    int m_Fd = -1;
    FrameReader m_Reader{EFrameDirection::Inbound};
};

}  // namespace

int main() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("chipfall-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    int rc = 1;
    {
        // This inner scope destroys the client, the server and then the store before the folder
        // holding the database is removed.
        std::string error;
        auto store = ServerStore::Open(dir / ServerSettings::databaseName, error);
        if (!store) {
            std::fprintf(stderr, "server_roundtrip: %s\n", error.c_str());
            return 1;
        }
        GameServer server(ServerSettings::Defaults(kKey), *store);
        // If Start fails, the client is given port 0, its connect fails and Ok() sends control to
        // the error message below.
        Client client(server.Start("127.0.0.1", 0, error) ? server.Port() : 0);
        if (client.Ok() && client.Send(*ServerFrame::EncodeOutbound(
                               kKey, R"({"func":"Login","UUID":"bench","version":"010"})"))) {
            const auto login = client.Read();
            // Left unread, this frame would be taken for the first StartGame reply and shift every
            // later one by one.
            client.Read();  // the package push
            if (login && login->value("status", "") == "ok") {
                nlohmann::json start = {{"func", "StartGame"},
                                        {"userId", (*login)["result"]["uid"]},
                                        {"token", (*login)["result"]["token"]},
                                        {"md5", "9E107D9D372BB6826BD81D3542A419D6"},
                                        {"bgmMD5", ""},
                                        {"isCrypt", 0},
                                        {"title", "Bench Song"},
                                        {"songFolder", "bench/song"},
                                        {"artist", "Bench"}};
                // Encoded once outside the loop, so building the request is not timed, while
                // decoding and parsing the reply is.
                const std::string frame = *ServerFrame::EncodeOutbound(kKey, start.dump());
                std::vector<double> micros;
                micros.reserve(kSamples);
                bool ok = true;
                for (int i = 0; i < kWarmup + kSamples && ok; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    ok = client.Send(frame);
                    const auto reply = ok ? client.Read() : std::nullopt;
                    ok = reply && reply->value("status", "") == "ok";
                    const auto t1 = std::chrono::steady_clock::now();
                    if (i >= kWarmup)
                        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                }
                if (ok) {
                    std::sort(micros.begin(), micros.end());
                    const double median = micros[micros.size() / 2];
                    // With 5000 samples the index is 5000 * 99 / 100 = 4950, the 50th largest
                    // value.
                    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
                    std::printf("StartGame round trip on loopback, %d samples: median %.1f us, p99 %.1f us\n",
                                kSamples, median, p99);
                    rc = 0;
                }
            }
        }
        if (rc != 0)
            std::fprintf(stderr, "server_roundtrip: the server did not answer (%s)\n", error.c_str());
        server.Stop();
    }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing or changing the exit code.
    std::filesystem::remove_all(dir, ec);
    return rc;
}

// What refusing costs on the package road: the web port closing connections beyond its share for
// one address (time per refusal, the server's heap, and a download from another address meanwhile),
// and a fetch refusing a redirect to a stranger and a body announced too large (time to the refusal,
// and the heap left in use and the peak resident size after the refusals). Prints its figures.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/HttpRequest.h"
#include "server/GameServer.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point from) {
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

int Connect(int port, const char* from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the server to close the connection; false when it does not within a second.
bool ClosedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

// Bytes of the heap in use now.
long long HeapInUse() { return static_cast<long long>(mallinfo2().uordblks); }

// The process's peak resident size so far, in KiB.
long long PeakResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void WebPortRefusals(const fs::path& dir) {
    std::string error;
    auto store = ServerStore::Open(dir / "server.db", error);
    ServerSettings settings = ServerSettings::Defaults("BenchKey-16-byte");
    settings.gameSrvWebPort = 0;
    settings.packageFolder = (dir / "packages").string();
    fs::create_directories(settings.packageFolder);
    {
        std::FILE* f = std::fopen((dir / "packages" / "p.zip").c_str(), "wb");
        const std::string body(64 * 1024, 'x');
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
    }
    GameServer server(settings, *store);
    if (!store || !server.Start("127.0.0.1", 0, error)) {
        std::printf("web port: cannot start the server: %s\n", error.c_str());
        return;
    }
    const int port = server.WebPort();
    std::vector<int> idle;
    for (int i = 0; i < settings.maxConnectionsPerAddress; ++i) idle.push_back(Connect(port, "127.0.8.1"));

    constexpr int kRefusals = 2000;
    std::vector<double> times;
    int notRefused = 0;
    const long long heapBefore = HeapInUse();
    const long long peakBefore = PeakResidentKiB();
    const auto all = Clock::now();
    for (int i = 0; i < kRefusals; ++i) {
        const auto start = Clock::now();
        const int fd = Connect(port, "127.0.8.1");
        if (fd < 0 || !ClosedByServer(fd)) ++notRefused;
        times.push_back(Micros(start));
        if (fd >= 0) ::close(fd);
    }
    const double total = Micros(all);
    const long long heapAfter = HeapInUse();
    const long long peakAfter = PeakResidentKiB();

    // A download from another address while the first one keeps its share busy.
    const auto get = Clock::now();
    const fs::path body = dir / "get.part";
    engine::HttpRequest request(server.WebAddress() + "p.zip", body, {});
    while (!request.Finished()) {
        request.Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double getMs = Micros(get) / 1000;
    for (const int fd : idle) ::close(fd);
    server.Stop();

    std::printf("web port, %d connections beyond the share of one address (%d idle from it):\n", kRefusals,
                settings.maxConnectionsPerAddress);
    std::printf("  refused: %d of %d; per refusal: median %.1f us, p99 %.1f us; all: %.1f ms\n",
                kRefusals - notRefused, kRefusals, Percentile(times, 0.5), Percentile(times, 0.99),
                total / 1000);
    std::printf("  heap in use after them: %+lld bytes; peak resident size: %+lld KiB\n",
                heapAfter - heapBefore, peakAfter - peakBefore);
    std::printf("  a 64 KB download from another address meanwhile: %s in %.1f ms\n",
                request.GetStatus() == engine::HttpRequest::Status::Succeeded ? "done" : "FAILED", getMs);
}

// A server of one answer for every request, on a thread of its own.
class OneAnswer {
public:
    explicit OneAnswer(std::string answer) : m_Answer(std::move(answer)) {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_Fd, 16);
        ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_Port = ntohs(a.sin_port);
        m_Thread = std::thread([this] {
            while (!m_Stop) {
                pollfd p{m_Fd, POLLIN, 0};
                if (::poll(&p, 1, 20) != 1) continue;
                const int c = ::accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                char buffer[4096];
                std::string head;
                while (head.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    head.append(buffer, static_cast<size_t>(n));
                }
                ::send(c, m_Answer.data(), m_Answer.size(), MSG_NOSIGNAL);
                ::shutdown(c, SHUT_RDWR);
                ::close(c);
            }
        });
    }
    ~OneAnswer() {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Fd);
    }
    int Port() const { return m_Port; }

private:
    std::string m_Answer;
    int m_Fd = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

void FetchRefusals(const fs::path& dir) {
    struct Case {
        const char* what;
        std::string answer;
    };
    const Case cases[] = {
        {"a redirect to another host over http",
         "HTTP/1.1 302 Found\r\nLocation: http://localhost:9/p.zip\r\nContent-Length: 0\r\n\r\n"},
        {"a body announced at 8 GiB (the cap is 64 MiB)",
         "HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\nPK"},
    };
    constexpr int kRuns = 200;
    for (const auto& c : cases) {
        OneAnswer server(c.answer);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/p.zip";
        engine::HttpRequest::Options options;
        options.maxBodyBytes = int64_t{64} << 20;
        std::vector<double> times;
        int refused = 0;
        const long long heapBefore = HeapInUse();
        const long long peakBefore = PeakResidentKiB();
        for (int i = 0; i < kRuns; ++i) {
            const auto start = Clock::now();
            engine::HttpRequest request(url, dir / "refused.part", options);
            while (!request.Finished()) {
                request.Poll();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            times.push_back(Micros(start));
            if (request.GetStatus() == engine::HttpRequest::Status::Failed) ++refused;
        }
        std::error_code ec;
        std::printf(
            "fetch, %s:\n  refused: %d of %d; to the refusal: median %.0f us, p99 %.0f us; body kept: %ju "
            "bytes\n  heap in use after them: %+lld bytes; peak resident size: %+lld KiB\n",
            c.what, refused, kRuns, Percentile(times, 0.5), Percentile(times, 0.99),
            static_cast<uintmax_t>(fs::file_size(dir / "refused.part", ec)), HeapInUse() - heapBefore,
            PeakResidentKiB() - peakBefore);
    }
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("chipfall-bench-fetch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WebPortRefusals(dir);
    FetchRefusals(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}

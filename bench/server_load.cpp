// Load on the real chipfall-server, run as a child process with its default settings: many
// concurrent sessions doing login, configuration, song start and results report (sessions per
// second, reply times, server memory); then one player timed while a thousand idle connections are
// held; then one player's whole session timed quiet and while 64 hosts keep sending frames that
// inflate to 16 MiB each.
//
//   bench_server_load [--program PATH] [--sessions N] [--rounds N] [--max-clients N]
//
// --program picks another server binary (an older build, to compare); --max-clients writes that
// limit into the settings (an older build refuses more than 1024). Prints its figures; asserts
// nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/io/AtomicFile.h"
#include "net/FrameReader.h"
#include "net/ServerFrame.h"
#include "server/ServerSettings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

constexpr const char* kKey = "BenchKey-16-byte";
constexpr int kPerAddress = 16;  // the server's default limit per address
constexpr auto kWait = std::chrono::seconds(10);

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A loopback address of its own for every group of kPerAddress connections of a block.
std::string Source(int block, int index) {
    const int host = index / kPerAddress;
    return "127." + std::to_string(block) + "." + std::to_string(host / 250) + "." +
           std::to_string(1 + host % 250);
}

// The game port from the server's "listening on HOST:PORT" line on `fd`, read line by line
// whatever the pieces it arrives in; 0 when the line does not come within kWait.
int ListeningPort(int fd) {
    constexpr std::string_view mark = "listening on ";
    std::string pending;
    const auto until = Clock::now() + kWait;
    while (Clock::now() < until) {
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string_view line(pending.data(), end);
            if (line.substr(0, mark.size()) != mark) continue;
            const auto colon = line.rfind(':');
            if (colon == std::string_view::npos || colon < mark.size()) return 0;
            int port = 0;
            const auto digits = line.substr(colon + 1);
            const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
            return ec == std::errc() && p == digits.data() + digits.size() ? port : 0;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        pending.append(buf, static_cast<size_t>(n));
    }
    return 0;
}

// The real server program in a folder of its own; its log goes to a file there.
class ServerProcess {
public:
    bool Start(const std::string& program, const std::filesystem::path& dir, std::optional<int> maxClients) {
        auto settings = ServerSettings::Defaults(kKey).ToJson();
        if (maxClients) settings["maxClients"] = *maxClients;
        if (!engine::WriteFileAtomic(dir / ServerSettings::fileName, settings.dump(2), 0600).ok) return false;
        int out[2];
        if (::pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string log = (dir / "server.log").string();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string data = dir.string();
        std::vector<char*> argv = {
            const_cast<char*>(program.c_str()), const_cast<char*>("--data"), const_cast<char*>(data.c_str()),
            const_cast<char*>("--port"),        const_cast<char*>("0"),      nullptr};
        const int rc = posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            std::fprintf(stderr, "server_load: cannot start %s: %s\n", program.c_str(), std::strerror(rc));
            return false;
        }
        // "listening on 127.0.0.1:PORT", then "packages on http://...": both may come in one read,
        // and a line may come in pieces.
        m_Port = ListeningPort(out[0]);
        ::close(out[0]);
        return m_Port > 0;
    }
    ~ServerProcess() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGTERM);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
    }
    int Port() const { return m_Port; }
    // User and system time the server has used, in seconds.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(m_Pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        // Fields 14 and 15 (utime, stime) are the 12th and 13th after the name.
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i >= 12) ticks += std::atof(field.c_str());
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // VmRSS or VmHWM of the server, in MB.
    double Memory(const char* field) const {
        std::ifstream in("/proc/" + std::to_string(m_Pid) + "/status");
        std::string key;
        while (in >> key) {
            if (key == std::string(field) + ":") {
                double kb = 0;
                in >> kb;
                return kb / 1024;
            }
        }
        return 0;
    }

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
};

// A blocking client connection from a loopback address of its choice.
class Client {
public:
    Client(int port, const std::string& from) {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_Fd < 0 || ::bind(m_Fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            Close();
            return;
        }
        const int one = 1;
        ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return m_Fd >= 0; }
    void Close() {
        if (m_Fd >= 0) ::close(m_Fd);
        m_Fd = -1;
    }
    bool SendRaw(const std::string& bytes) {
        size_t sent = 0;
        while (m_Fd >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return m_Fd >= 0;
    }
    // The next message named `func` (pushes in between are skipped); nullopt after kWait.
    std::optional<json> Await(const std::string& func) {
        const auto until = Clock::now() + kWait;
        while (m_Fd >= 0 && Clock::now() < until) {
            while (auto payload = m_Reader.Next(0)) {
                const auto text = ServerFrame::DecodeInboundPayload(kKey, *payload);
                if (!text) return std::nullopt;
                auto message = json::parse(*text, nullptr, false);
                if (message.value("func", "") == func) return message;
            }
            pollfd p{m_Fd, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            const auto free = m_Reader.FreeSpace();
            const ssize_t n = ::recv(m_Fd, free.data(), free.size(), 0);
            if (n <= 0) return std::nullopt;
            m_Reader.Commit(static_cast<size_t>(n));
        }
        return std::nullopt;
    }
    // Sends and waits for the answer; its round trip in microseconds goes to `micros`.
    std::optional<json> Ask(const json& request, std::vector<double>& micros) {
        const auto t0 = Clock::now();
        if (!SendRaw(*ServerFrame::EncodeOutbound(kKey, request.dump()))) return std::nullopt;
        auto reply = Await(request.value("func", ""));
        if (reply) micros.push_back(Micros(Clock::now() - t0));
        return reply;
    }
    // Waits until the server closes the connection.
    bool ClosedByServer() {
        const auto until = Clock::now() + kWait;
        char buf[4096];
        while (m_Fd >= 0 && Clock::now() < until) {
            pollfd p{m_Fd, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            if (::recv(m_Fd, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }

private:
    int m_Fd = -1;
    FrameReader m_Reader{EFrameDirection::Inbound};
};

json WithAccount(const char* func, const json& account) {
    return {{"func", func}, {"userId", account["uid"]}, {"token", account["token"]}};
}

json Login(const std::string& uuid) {
    return {{"func", "Login"}, {"UUID", uuid}, {"mobile", ""}, {"version", "010"}, {"platform", "ANDROID"}};
}

json StartGame(const json& account) {
    json r = WithAccount("StartGame", account);
    r.update(
        {{"md5", "9E107D9D372BB6826BD81D3542A419D6"}, {"title", "Bench Song"}, {"songFolder", "bench/song"}});
    return r;
}

json Settlement(const json& account, int score) {
    json r = WithAccount("Settlement", account);
    r.update({{"md5", "9E107D9D372BB6826BD81D3542A419D6"},
              {"fullCredit", 1000},
              {"score", score},
              {"feverScore", 0},
              {"gameTime", 92.5},
              {"maxComboNum", 120},
              {"perfectNum", 100},
              {"goodNum", 20},
              {"missNum", 3},
              {"title", "Bench Song"},
              {"dtxLabel", "EXTREME"},
              {"accurate", "95"},
              {"stable", "90"}});
    return r;
}

// One player's whole road; false when any step is not answered "ok".
bool PlayerSession(int port, const std::string& from, const std::string& uuid, std::vector<double>& micros) {
    Client c(port, from);
    if (!c.Ok()) return false;
    const auto login = c.Ask(Login(uuid), micros);
    if (!login || (*login)["status"] != "ok") return false;
    const json account = (*login)["result"];
    for (const json& request :
         {WithAccount("GetGameConfig", account), StartGame(account), Settlement(account, 930)}) {
        const auto reply = c.Ask(request, micros);
        if (!reply || (*reply)["status"] != "ok") return false;
    }
    return true;
}

struct Summary {
    double p50 = 0, p99 = 0, max = 0;
};

Summary Summarise(std::vector<double> micros) {
    Summary s;
    if (micros.empty()) return s;
    std::sort(micros.begin(), micros.end());
    s.p50 = micros[micros.size() / 2] / 1000;
    s.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)] / 1000;
    s.max = micros.back() / 1000;
    return s;
}

// `sessions` players at once, each on a thread of its own, released together.
bool ConcurrentSessions(int port, int sessions, int round, const ServerProcess& server) {
    std::vector<std::vector<double>> micros(static_cast<size_t>(sessions));
    std::atomic<int> failed{0};
    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < sessions; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock l(lock);
                go.wait(l, [&] { return started; });
            }
            const std::string uuid = "bench-" + std::to_string(round) + "-" + std::to_string(i);
            if (!PlayerSession(port, Source(10 + round, i), uuid, micros[static_cast<size_t>(i)])) ++failed;
        });
    }
    const auto t0 = Clock::now();
    {
        std::lock_guard l(lock);
        started = true;
    }
    go.notify_all();
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (const auto& m : micros) all.insert(all.end(), m.begin(), m.end());
    const auto s = Summarise(all);
    std::printf(
        "round %d: %d sessions (login, configuration, start, settlement) in %.2f s: %.0f sessions/s; "
        "reply p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d failed; server RSS %.1f MB\n",
        round, sessions, seconds, sessions / seconds, s.p50, s.p99, s.max, failed.load(),
        server.Memory("VmRSS"));
    return failed == 0;
}

// One logged-in player's round trips (song starts), while something else goes on.
Summary TimedPlayer(int port, int samples, bool& ok) {
    std::vector<double> ignored, micros;
    Client c(port, "127.9.0.1");
    const auto login = c.Ask(Login("bench-timed"), ignored);
    ok = login && (*login)["status"] == "ok";
    if (!ok) return {};
    const json start = StartGame((*login)["result"]);
    for (int i = 0; i < samples && ok; ++i) {
        const auto reply = c.Ask(start, micros);
        ok = reply && (*reply)["status"] == "ok";
    }
    return Summarise(micros);
}

// One player's whole sessions (login, configuration, start, settlement), one after another, each
// on a new connection and a new device; the time of each whole session.
Summary TimedSessions(int port, int count, const std::string& tag, bool& ok) {
    std::vector<double> sessions;
    ok = true;
    for (int i = 0; i < count && ok; ++i) {
        std::vector<double> ignored;
        const auto t0 = Clock::now();
        ok = PlayerSession(port, "127.9.0.2", "bench-" + tag + "-" + std::to_string(i), ignored);
        sessions.push_back(Micros(Clock::now() - t0));
    }
    return Summarise(sessions);
}

}  // namespace

int main(int argc, char** argv) {
    std::string program =
#ifdef CHIPFALL_SERVER_PROGRAM
        CHIPFALL_SERVER_PROGRAM;
#else
        "chipfall-server";
#endif
    int sessions = 500;
    int rounds = 3;
    std::optional<int> maxClients;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--program") program = argv[i + 1];
        if (a == "--sessions") sessions = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--max-clients") maxClients = std::atoi(argv[i + 1]);
    }
    // The driver holds some 1,600 sockets itself.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("chipfall-load-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    int rc = 1;
    {
        ServerProcess server;
        if (!server.Start(program, dir, maxClients)) {
            std::fprintf(stderr, "server_load: %s did not start (log in %s)\n", program.c_str(), dir.c_str());
            return 1;
        }
        const int port = server.Port();
        std::printf("server %s on port %d, RSS at start %.1f MB\n", program.c_str(), port,
                    server.Memory("VmRSS"));
        bool ok = true;
        for (int r = 1; r <= rounds; ++r) ok = ConcurrentSessions(port, sessions, r, server) && ok;

        // A thousand connections that never log in, held while one player is timed (within the
        // login time, after which the server closes them).
        {
            std::vector<std::unique_ptr<Client>> idle;
            for (int i = 0; i < 1000; ++i) idle.push_back(std::make_unique<Client>(port, Source(20, i)));
            const auto open = std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->Ok(); });
            bool played = false;
            const auto s = TimedPlayer(port, 500, played);
            std::printf(
                "with %ld idle connections: one player's round trip p50 %.2f ms, p99 %.2f ms, max %.2f ms%s; "
                "server RSS %.1f MB\n",
                static_cast<long>(open), s.p50, s.p99, s.max, played ? "" : " (FAILED)",
                server.Memory("VmRSS"));
            ok = ok && played;
        }

        // A player's whole session, quiet and while 64 hosts (an address each) keep sending frames
        // that inflate to 16 MiB, past the request limit, each on a new connection. The hosts stop
        // when the player is done, or after two minutes at most.
        {
            bool quietOk = false;
            const auto quiet = TimedSessions(port, 200, "quiet", quietOk);
            std::printf(
                "quiet: one player's session (login, configuration, start, settlement) p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms%s\n",
                quiet.p50, quiet.p99, quiet.max, quietOk ? "" : " (FAILED)");
            ok = ok && quietOk;

            const std::string bomb = *ServerFrame::EncodeOutbound(
                kKey, R"({"func":"Heartbeat","pad":")" + std::string(size_t{16} << 20, 'a') + R"("})");
            std::atomic<bool> stop{false};
            std::atomic<long> sent{0};
            const auto hardStop = Clock::now() + std::chrono::minutes(2);
            std::vector<std::thread> hosts;
            for (int i = 0; i < 64; ++i) {
                hosts.emplace_back([&, i] {
                    const std::string from = "127.30.0." + std::to_string(1 + i);
                    while (!stop && Clock::now() < hardStop) {
                        Client c(port, from);
                        if (!c.Ok() || !c.SendRaw(bomb)) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            continue;
                        }
                        ++sent;
                        c.ClosedByServer();
                    }
                });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood under way first
            const double cpu0 = server.CpuSeconds();
            const auto t0 = Clock::now();
            bool hostileOk = false;
            const auto hostile = TimedSessions(port, 200, "hostile", hostileOk);
            bool played = false;
            const auto t = TimedPlayer(port, 500, played);
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            const double cpu = server.CpuSeconds() - cpu0;
            stop = true;
            for (auto& h : hosts) h.join();
            std::printf(
                "with 64 hosts sending frames that inflate past the limit (%ld sent): one player's session "
                "p50 %.2f ms, p99 %.2f ms, max %.2f ms%s (%.1fx the quiet p50); a logged-in player's round "
                "trip p50 %.2f ms, p99 %.2f ms, max %.2f ms%s; server CPU %.0f%% of a core; server RSS %.1f "
                "MB, peak RSS %.1f MB\n",
                sent.load(), hostile.p50, hostile.p99, hostile.max, hostileOk ? "" : " (FAILED)",
                quiet.p50 > 0 ? hostile.p50 / quiet.p50 : 0.0, t.p50, t.p99, t.max, played ? "" : " (FAILED)",
                wall > 0 ? 100 * cpu / wall : 0.0, server.Memory("VmRSS"), server.Memory("VmHWM"));
            ok = ok && hostileOk && played;
        }
        rc = ok ? 0 : 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}

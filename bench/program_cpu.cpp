// The whole game's processor time in a real window (Xvfb or a desktop): the chipfall program, run as
// a child process against the local game server, first idle on its home screen, then playing a
// demo song with its scripted drummer. Prints the CPU seconds the process used per second of each
// phase, all its threads counted (a software rasterizer's too).
//
//   bench_program_cpu [--program PATH] [--server PATH] [--seconds S]
//
// --program picks another game binary (an older build, to compare). Needs a display (DISPLAY);
// asserts nothing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A child process whose output goes to a file.
class Child {
public:
    bool Start(const std::vector<std::string>& args, const fs::path& output) {
        m_Output = output;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = output.string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_Pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            std::fprintf(stderr, "program_cpu: cannot start %s: %s\n", args[0].c_str(), std::strerror(rc));
            m_Pid = -1;
            return false;
        }
        return true;
    }
    ~Child() { Stop(); }
    void Stop() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGTERM);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
    bool Alive() const { return m_Pid > 0 && ::waitpid(m_Pid, nullptr, WNOHANG) == 0; }
    // The first output line holding `text`, waited for up to `seconds`.
    std::optional<std::string> WaitForLine(const std::string& text, double seconds) const {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until && Alive()) {
            std::ifstream in(m_Output);
            for (std::string line; std::getline(in, line);) {
                if (line.find(text) != std::string::npos) return line;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    // User and system time of all the process's threads, in seconds.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(m_Pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double user = 0, system = 0;
        // After the name: state is field 3, utime 14 and stime 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::atof(field.c_str());
            if (i == 15) system = std::atof(field.c_str());
        }
        return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    pid_t m_Pid = -1;
    fs::path m_Output;
};

// The game server's port from its first line, "listening on 127.0.0.1:PORT".
int ServerPort(const Child& server) {
    const auto line = server.WaitForLine("listening on ", 20);
    if (!line) return 0;
    const auto colon = line->rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line->c_str() + colon + 1);
}

// One run of the game: its extra arguments, and the line after which it is measured.
struct Phase {
    const char* name;
    std::vector<std::string> extraArgs;
    const char* readyLine;
};

bool Measure(const std::string& game, int port, const fs::path& dir, const Phase& phase, double seconds) {
    const fs::path data = dir / phase.name;
    fs::create_directories(data);
    // The first start's questions (privacy statement, kind of kit) answered beforehand.
    std::ofstream(data / "prefs.json") << R"({"Statement": {"i": 1}, "DeviceChange": {"i": 1}})";
    std::vector<std::string> args = {game,
                                     "--data",
                                     data.string(),
                                     "--server-port",
                                     std::to_string(port),
                                     "--feed-port",
                                     "0",
                                     "--quit-after",
                                     std::to_string(static_cast<int>(seconds) + 120)};
    args.insert(args.end(), phase.extraArgs.begin(), phase.extraArgs.end());
    Child child;
    if (!child.Start(args, data / "output.txt")) return false;
    if (!child.WaitForLine(phase.readyLine, 120)) {
        std::fprintf(stderr, "program_cpu: %s: no \"%s\" (output in %s)\n", phase.name, phase.readyLine,
                     (data / "output.txt").c_str());
        return false;
    }
    // Pictures load and the first tweens end before the measured seconds.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu0 = child.CpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = child.CpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!child.Alive()) {
        std::fprintf(stderr, "program_cpu: %s: the program ended while measured\n", phase.name);
        return false;
    }
    std::printf("%-10s %6.2f CPU s per s over %.1f s\n", phase.name, (cpu1 - cpu0) / wall, wall);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string game =
#ifdef CHIPFALL_GAME_PROGRAM
        CHIPFALL_GAME_PROGRAM;
#else
        "chipfall";
#endif
    std::string server =
#ifdef CHIPFALL_SERVER_PROGRAM
        CHIPFALL_SERVER_PROGRAM;
#else
        "chipfall-server";
#endif
    double seconds = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--program") game = argv[i + 1];
        if (a == "--server") server = argv[i + 1];
        if (a == "--seconds") seconds = std::max(1.0, std::atof(argv[i + 1]));
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "program_cpu: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    // No sound device is needed to draw.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path dir =
        fs::temp_directory_path() / ("chipfall-cpu-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    int rc = 1;
    {
        Child gameServer;
        if (gameServer.Start({server, "--data", (dir / "server").string(), "--port", "0"},
                             dir / "server.txt")) {
            if (const int port = ServerPort(gameServer)) {
                std::printf("game %s, display %s\n", game.c_str(), display);
                const Phase phases[] = {
                    {"home", {}, "Home screen shown"},
                    {"song", {"--start-song", "silver-screen", "--auto"}, "Start song: playing"},
                };
                rc = 0;
                for (const auto& phase : phases) {
                    if (!Measure(game, port, dir, phase, seconds)) rc = 1;
                }
            } else {
                std::fprintf(stderr, "program_cpu: the game server did not say its port\n");
            }
        }
    }
    std::error_code ec;
    if (rc == 0) fs::remove_all(dir, ec);
    return rc;
}

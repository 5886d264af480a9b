// chipfall-server: the local game server for development, tests and the game's default server.
// Keeps its settings file and database in --data DIR and serves until SIGINT or SIGTERM.
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "server/GameServer.h"
#include "server/PrivateFiles.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"

namespace {

// What Parse hands to main. An unset optional leaves the settings file's value in force, so an
// explicit port 0 still counts as given and is not mistaken for "use the default".
struct Options {
    std::filesystem::path data;
    std::optional<int> port;
    std::optional<int> webPort;
    std::optional<std::string> bind;
};

void Usage() {
    std::cerr << "usage: chipfall-server --data DIR [--port N] [--web-port N] [--bind ADDR]\n"
                 "  --data DIR    folder of the settings file and the database (created when missing)\n"
                 "  --port N      TCP port; 0 picks a free one (default: the settings file's)\n"
                 "  --web-port N  HTTP port of the song packages; 0 picks a free one (default: the settings\n"
                 "                file's)\n"
                 "  --bind ADDR   numeric address to listen on (default: the settings file's, 127.0.0.1)\n";
}

// Digits only and at most five of them, so stoi can neither throw nor overflow: "8080" gives 8080,
// "70000" falls to the range test, and "-1", "+80" and "" are refused before conversion.
std::optional<int> ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int v = std::stoi(text);
    if (v > 65535) return std::nullopt;
    return v;
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    bool haveData = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so a name in last place is an error. A lone --help ends here
        // too, which makes main print the usage and return 2.
        if (i + 1 >= argc) return std::nullopt;
        const std::string v = argv[++i];
        if (a == "--data" && !v.empty()) {
            o.data = v;
            haveData = true;
        } else if (a == "--port" || a == "--web-port") {
            // The reference lets both port options share one check. When an option is repeated,
            // the last value wins.
            auto& field = a == "--port" ? o.port : o.webPort;
            field = ParsePort(v);
            if (!field) return std::nullopt;
        } else if (a == "--bind" && !v.empty()) {
            o.bind = v;
        } else {
            return std::nullopt;
        }
    }
    if (!haveData) return std::nullopt;
    return o;
}

// The build settings that hold the default frame key: beside the program, else the source tree.
std::filesystem::path BuildSettingsFile(const char* argv0) {
    // A non-empty variable decides at once, without a check that the file exists.
    if (const char* d = std::getenv("CHIPFALL_DATA_DIR"); d && *d)
        return std::filesystem::path(d) / "BuildSettings.json";
    std::error_code ec;
    // Resolves symbolic links, so a linked program finds the data beside its real location. A
    // failure sets ec instead of throwing and leads to the source tree.
    const auto exe = std::filesystem::canonical(argv0, ec);
    if (!ec) {
        const auto beside = exe.parent_path() / "data" / "BuildSettings.json";
        if (std::filesystem::exists(beside, ec)) return beside;
    }
    return std::filesystem::path(CHIPFALL_SOURCE_DATA_DIR) / "BuildSettings.json";
}

// The demo packages the build made: beside the program, else in the build's data folder.
std::filesystem::path DemoPackagesFolder(const char* argv0) {
    // The same search order as BuildSettingsFile, but it looks for a folder and falls back to the
    // build's data folder rather than the source's.
    if (const char* d = std::getenv("CHIPFALL_DATA_DIR"); d && *d)
        return std::filesystem::path(d) / "DemoPackages";
    std::error_code ec;
    const auto exe = std::filesystem::canonical(argv0, ec);
    if (!ec) {
        const auto beside = exe.parent_path() / "data" / "DemoPackages";
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
    return std::filesystem::path(CHIPFALL_BUILD_DATA_DIR) / "DemoPackages";
}

// Log lines to standard error; texts are written as they are. Plain information lines (the
// settlement lines among them) carry no prefix; warnings and errors are marked with their type.
class ConsoleLogSink : public engine::ILogSink {
public:
    void OnLog(engine::LogType type, const std::string& text, const std::string& /*trace*/) override {
        // Held over prefix and text together, so lines from different threads do not mix.
        std::lock_guard lock(m_Lock);
        if (type != engine::LogType::Log) std::cerr << "[" << engine::LogTypeName(type) << "] ";
        std::cerr << text << std::endl;
    }

private:
    std::mutex m_Lock;
};

// Every connection is a descriptor: take all the hard limit allows.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Nothing to raise when the soft limit already equals the hard one. With 1024 soft and 4096
    // hard, the process goes on with 4096.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = Parse(argc, argv);
    if (!options) {
        Usage();
        return 2;
    }
    // Every thread started from here on inherits the blocked signals; main waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A blocked signal stays pending, so a SIGTERM that arrives during start-up is picked up by
    // sigwait later instead of ending the process halfway.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then returns an error instead of killing the
    // server.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared outside the try block, so it outlives the server and still prints what is logged
    // while stopping.
    engine::ScopedLogSink console(std::make_shared<ConsoleLogSink>());
    RaiseDescriptorLimit();
    try {
        std::string error;
        // The order matters: the settings file and the database both live in this folder, and the
        // server needs both. Each step reports failure through error.
        if (!server::CreatePrivateFolder(options->data, error)) {
            std::cerr << "chipfall-server: " << error << "\n";
            return 1;
        }
        auto settings = ServerSettings::LoadOrCreate(options->data, BuildSettingsFile(argv[0]), error);
        if (!settings) {
            std::cerr << "chipfall-server: " << error << "\n";
            return 1;
        }
        auto store = ServerStore::Open(options->data / ServerSettings::databaseName, error);
        if (!store) {
            std::cerr << "chipfall-server: " << error << "\n";
            return 1;
        }
        // Bind address and port are picked while settings is still whole; it is moved into the
        // server below and must not be read after that.
        const std::string bind = options->bind.value_or(settings->bindAddress);
        const int port = options->port.value_or(settings->gameSrvPort);
        // Start has no parameter for the web port, so the option has to reach the server through
        // the settings.
        if (options->webPort) settings->gameSrvWebPort = *options->webPort;
        if (settings->packageFolder.empty()) settings->packageFolder = DemoPackagesFolder(argv[0]).string();
        GameServer server(std::move(*settings), *store);
        if (!server.Start(bind, port, error)) {
            std::cerr << "chipfall-server: " << error << "\n";
            return 1;
        }
        // Printed once Start has succeeded. endl flushes, so a script reading through a pipe gets
        // both lines although main now goes to sleep.
        std::cout << "listening on " << server.Endpoint() << std::endl;
        std::cout << "packages on " << server.WebAddress() << std::endl;

        int signal = 0;
        // Takes the signal as an ordinary return value, not in a handler, so logging and Stop can
        // run here without the limits of handler code.
        sigwait(&stopSignals, &signal);
        engine::Log::Info(signal == SIGINT ? "server: stopping (SIGINT)" : "server: stopping (SIGTERM)");
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "chipfall-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

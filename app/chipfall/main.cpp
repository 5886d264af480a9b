// chipfall: the game. Builds the engine runtime from the command line, registers the scenes and
// runs the frame loop until an orderly quit.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "core/AppConst.h"
#include "core/AppManager.h"
#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/ScreenLog.h"
#include "core/SocketDebug.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "input/IDeviceScreens.h"
#include "net/Network.h"
#include "net/NetworkOnlineServices.h"
#include "program/CanvasScreens.h"
#include "program/HeadlessScreens.h"
#include "program/ProgramHooks.h"
#include "program/ProgramNetworkHooks.h"
#include "program/ProgramServices.h"
#include "program/ProgramWindow.h"
#include "program/Scenes.h"
#include "program/StartSongHarness.h"

namespace {

// Set by the signal handlers and cleared by the update callback in main, which does the actual
// work once per frame.
std::atomic<bool> g_QuitSignal{false};
std::atomic<bool> g_PictureSignal{false};

// Quitting and taking pictures are not things a handler may do, as it can interrupt any code; it
// sets a flag and leaves the rest to the frame loop.
void OnSignal(int) { g_QuitSignal = true; }
void OnPictureSignal(int) { g_PictureSignal = true; }

// Log lines on standard output too, so a terminal shows what the program does.
class ConsoleLogSink : public engine::ILogSink {
public:
    void OnLog(engine::LogType type, const std::string& text, const std::string&) override {
        // Guards m_Closed as well as the stream, since log lines may come from several threads.
        std::lock_guard lock(m_Mutex);
        if (m_Closed) return;
        // The flush makes a failed write show in the stream state right away, where the test below
        // finds it.
        std::cout << '[' << engine::LogTypeName(type) << "] " << text << '\n' << std::flush;
        // Whoever read the output has gone (a pager, `head`): the program goes on, the log file
        // still gets every line.
        if (!std::cout) m_Closed = true;
    }

private:
    std::mutex m_Mutex;
    bool m_Closed = false;
};

// A closed standard output or socket must not end the program: writes to it fail instead.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// Unset optionals mean "use the default", which main fills in. parseError exists because
// ParseWindowOption's result already says whether the option was its own, so a bad value needs a
// second channel.
struct Options {
    bool headless = false;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> storage;
    std::optional<double> quitAfter;
    std::optional<int> feedPort;
    std::optional<int> serverPort;
    program::ProgramWindow::Settings window;
    bool showLog = false;
    bool parseError = false;
};

// The window's options; true when `a` is one of them (a bad value sets parseError).
template <typename Value>
bool ParseWindowOption(const std::string& a, Value&& value, Options& o) {
    // value() is Parse's lambda and consumes the next argument, so it may be called only after the
    // name has matched, and once. Calling it earlier would swallow an argument that belongs to
    // another option.
    if (a == "--show-log") {
        o.showLog = true;
    } else if (a == "--screenshot") {
        auto v = value();
        if (!v || v->empty()) o.parseError = true;
        // Fixed against the current folder now, so a later change of folder cannot move the file.
        if (v) o.window.screenshot = std::filesystem::absolute(*v);
    } else if (a == "--screenshot-at") {
        auto v = value();
        char* end = nullptr;
        const double s = v ? std::strtod(v->c_str(), &end) : -1;
        // "2.5" passes; "2.5s" leaves text at end, "" converts nothing, and !(s >= 0) catches
        // negatives and NaN alike. The test of v comes first because end is still null when the
        // value is missing.
        if (!v || end == v->c_str() || *end != '\0' || !(s >= 0)) o.parseError = true;
        o.window.screenshotAt = s;
    } else {
        return false;
    }
    return true;
}

// A window needs a display; a screenshot needs a window and a moment to be taken at.
bool CheckWindowOptions(const Options& o) {
    if (o.window.screenshot && o.headless) {
        std::cerr << "chipfall: --screenshot needs a window (leave out --headless)\n";
        return false;
    }
    // A timed quit is enough on its own: the picture is then taken in the frame of that quit.
    if (o.window.screenshot && !o.window.screenshotAt && !o.quitAfter) {
        std::cerr << "chipfall: --screenshot needs --screenshot-at or --quit-after\n";
        return false;
    }
    if (!o.headless) {
        // Asked only when a window is wanted, so --headless works on a machine without a display.
        if (const std::string problem = program::ProgramWindow::DisplayProblem(); !problem.empty()) {
            std::cerr << "chipfall: cannot open a window: " << problem << " (use --headless)\n";
            return false;
        }
    }
    return true;
}

void Usage() {
    std::cout << "usage: chipfall [--headless] [--data DIR] [--storage DIR] [--quit-after SECONDS]\n"
                 "  --headless          no window and no audio device\n"
                 "  --data DIR          keep the data folder and the storage root (songs, skins) in DIR\n"
                 "  --storage DIR       the storage root only (default: under the XDG data home)\n"
                 "  --quit-after S      ask for an orderly quit after S seconds\n"
                 "  --feed-port N       port of the local event feed on 127.0.0.1 (default 10022)\n"
                 "  --server-port N     port of the game server (default from the build settings)\n"
                 "  --start-song PATH   play the song at PATH of the local song root to its results\n"
                 "                      (NetDTXFiles/PACKAGE/SONG: a song of a server package)\n"
                 "  --download-package NAME  download the server's package NAME first\n"
                 "  --auto              with --start-song: a scripted drummer hits every chip\n"
                 "  --screenshot FILE   write the window's picture to FILE (PNG) at --screenshot-at S,\n"
                 "                      else in the frame of the timed quit\n"
                 "  --show-log          show the on-screen log console from the start\n"
                 "With a window, SIGUSR1 writes its next frame to Screenshots/screenshot-N.png in the\n"
                 "data folder.\n";
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop's own ++i lands on the next option. An option in
        // last place gets nullopt.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--data" || a == "--storage") {
            auto v = value();
            if (!v || v->empty()) return std::nullopt;
            (a == "--data" ? o.data : o.storage) = std::filesystem::absolute(*v);
        } else if (a == "--quit-after") {
            auto v = value();
            if (!v) return std::nullopt;
            char* end = nullptr;
            const double s = std::strtod(v->c_str(), &end);
            if (end == v->c_str() || *end != '\0' || !(s >= 0)) return std::nullopt;
            o.quitAfter = s;
        } else if (a == "--feed-port" || a == "--server-port") {
            auto v = value();
            if (!v) return std::nullopt;
            char* end = nullptr;
            const long port = std::strtol(v->c_str(), &end, 10);
            // "0" and "65535" pass, "80x" fails at *end. A number too large for long comes back
            // from strtol as the largest long and fails the range test.
            if (end == v->c_str() || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
            (a == "--feed-port" ? o.feedPort : o.serverPort) = static_cast<int>(port);
        } else if (ParseWindowOption(a, value, o)) {
            if (o.parseError) return std::nullopt;
        } else if (a == "--help" || a == "-h") {
            Usage();
            // Leaves while still parsing, before main has created a folder or installed anything.
            std::exit(0);
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// An empty variable counts as unset. With only HOME=/h the result is /h/.local/share; with neither
// variable the temporary folder serves.
std::filesystem::path XdgDataHome() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share";
    return std::filesystem::temp_directory_path();
}

std::string SystemLanguage() {
    // The POSIX order of precedence for messages. The value is returned uncut, for example
    // "de_DE.UTF-8", so the receiver has to cope with region and encoding.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) return v;
    }
    return "en";
}

std::filesystem::path DataFolder(const char* argv0) {
    if (const char* d = std::getenv("CHIPFALL_DATA_DIR"); d && *d) return d;
    // Installed beside the program, else the source tree it was built from.
    std::error_code ec;
    // The error_code overloads keep a failed lookup from throwing; it ends in the source folder
    // instead.
    auto exe = std::filesystem::canonical(argv0, ec);
    if (!ec) {
        auto beside = exe.parent_path() / "data";
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
    return CHIPFALL_SOURCE_DATA_DIR;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to run before Parse, which knows nothing of --start-song, --download-package and --auto
    // and would refuse them.
    auto startSong = program::StartSongHarness::TakeOptions(argc, argv);
    auto parsed = Parse(argc, argv);
    if (!parsed) {
        Usage();
        return 2;
    }
    const Options& opt = *parsed;
    // Returns 1, not 2: the command line is well formed but cannot be carried out as asked.
    if (!CheckWindowOptions(opt)) return 1;

    const auto home = XdgDataHome() / "chipfall";
    engine::RuntimeOptions ro;
    ro.persistentDataPath = opt.data.value_or(home);
    // --storage wins over --data. With --data D alone both roots are D; with neither they are the
    // home folder and its Storage subfolder.
    ro.storageRoot = opt.storage.value_or(opt.data.value_or(home / "Storage"));
    ro.dataFolder = DataFolder(argv[0]);
    ro.logFile = ro.persistentDataPath / "Player.log";
    ro.systemLanguage = SystemLanguage();
    ro.headless = opt.headless;
    std::error_code ec;
    // Comes before the preference store and the log file, which live in this folder. A folder that
    // already exists is not an error.
    std::filesystem::create_directories(ro.persistentDataPath, ec);
    if (ec) {
        std::cerr << "chipfall: cannot create " << ro.persistentDataPath << ": " << ec.message() << "\n";
        return 1;
    }
    ro.preferences = std::make_unique<engine::JsonFilePreferenceStore>(ro.persistentDataPath / "prefs.json");
    // Copied because ro is moved into the runtime below, while the screenshot folder is still
    // derived from this path afterwards.
    const std::filesystem::path dataPath = ro.persistentDataPath;

    // Installed before the runtime is built, so a signal during start-up waits in its flag until
    // the first update.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnPictureSignal);
    IgnoreBrokenPipes();

    if (opt.feedPort) SocketDebug::Port = *opt.feedPort;
    engine::ScopedLogSink console(std::make_shared<ConsoleLogSink>());
    program::ProgramHooks hooks;
    // The Install calls take the address of objects on main's stack. These must stay alive until
    // the matching resets at the end of main.
    AppServices::Install(&hooks);
    // The real screens; every dialog and notice also goes to the log, and without a window the
    // dialogs whose only answer is to quit are answered there.
    program::HeadlessScreens screenLog(/*answerQuitDialogs=*/opt.headless);
    // Keeps a pointer to screenLog, which is therefore declared first and destroyed later. A
    // start-song run has nobody to choose a device, so it does not ask.
    program::CanvasScreens screens(&screenLog, /*askDeviceChoice=*/!startSong);
    AppServices::Install(&screens);
    IDeviceScreens::Install(&screens);
    NetworkOnlineServices online;
    AppServices::Install(&online);
    program::ProgramNetworkHooks networkHooks;
    Network::Install(&networkHooks);
    // Worked out before startSong is moved into services on the next statement.
    const bool homeScreen = !opt.headless && !startSong;
    program::ProgramServices services(std::move(startSong), opt.headless, networkHooks);
    int rc = 0;
    try {
        // Lives inside the try block, so the runtime is gone before the services are uninstalled
        // below. The window is declared after it and so is destroyed first.
        engine::Runtime runtime(std::move(ro));
        std::unique_ptr<program::ProgramWindow> window;
        if (!opt.headless) {
            program::ProgramWindow::Settings ws = opt.window;
            ws.quitAfter = opt.quitAfter;
            ws.pictureFolder = dataPath / "Screenshots";
            std::string error;
            window = program::ProgramWindow::Open(runtime, ws, error);
            // Thrown rather than returned, so that the catch below sets rc and the uninstalling
            // still runs.
            if (!window) throw std::runtime_error("cannot open a window: " + error);
            if (opt.showLog) ScreenLog::isShowScreenLog = true;
        }
        AppTime::Reset();
        const int choice = AppConst::LoadBuildSettings();
        // Assigned after LoadBuildSettings, so the command line has the last word over the build
        // settings.
        if (opt.serverPort) AppConst::GameSrvPort = *opt.serverPort;
        program::RegisterScenes(runtime,
                                {static_cast<ServerAndress>(choice), /*showLogo=*/!opt.headless, homeScreen});
        // Finds the scene by name, so the scenes have to be registered first.
        runtime.LoadScene("Start");
        AppManager::Initialize();
        // The timed quit takes the same path as SIGINT and SIGTERM, so all three end in an orderly
        // way.
        if (opt.quitAfter) runtime.Loop().InvokeAfter(nullptr, *opt.quitAfter, [] { AppManager::Quit(); });
        runtime.Loop().AddUpdate([&window] {
            // exchange reads and clears in one step, so several signals within a frame give one
            // picture. It stands before the window test, so without a window the flag is cleared
            // too.
            if (g_PictureSignal.exchange(false) && window) window->TakePicture();
            if (g_QuitSignal.exchange(false)) AppManager::Quit();
        });
        runtime.Loop().Run();
        // The loop can end before the picture is written; the exit code then tells a script not to
        // expect the file.
        if (window && !window->ScreenshotDone()) {
            std::cerr << "chipfall: the screenshot was not written\n";
            rc = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "chipfall: " << e.what() << "\n";
        rc = 1;
    }
    // Reached after an exception as well. It drops the installed pointers before the objects they
    // point to go out of scope.
    Network::Install(nullptr);
    IDeviceScreens::Install(nullptr);
    AppServices::ResetAll();
    // An error seen by main outranks the code of services, which counts only when rc is still 0.
    return rc != 0 ? rc : services.ExitCode();
}

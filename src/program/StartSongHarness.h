// The road of one song on the real code path, for tests and demos: "--start-song PATH" selects the
// song of the local song root at PATH twice as a player would (entering its boxes on the way), the
// start request goes to the game server, and the server's reply starts the play run. With "--auto"
// a scripted drummer plays every drum chip on its pad through the input manager at its time, as a
// drum kit would; without it no pad is hit and every chip is a Miss. A PATH that begins with
// "NetDTXFiles/" names a song of a server package (package folder, then song folder), chosen from
// the package grid. "--download-package NAME" first downloads that package as the re-download
// question's yes would, and waits until it has ended. Headless, the program quits once the results
// are handed over and the server has answered the settlement (or, with only a download, once it is
// done).
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "core/EPad.h"
#include "engine/Task.h"

class GameRun;
class PlayerData;

namespace program {

class HeadlessHome;

class StartSongHarness {
public:
    struct Options {
        std::string path;  // relative to the local song root, or "NetDTXFiles/" and the package song
        bool autoPlay = false;
        std::string downloadPackage;  // the package to download first
    };

    // Takes "--start-song PATH", "--download-package NAME" and "--auto" out of argv (argc shrinks);
    // none without either of the first two. One of them without its value leaves the arguments as
    // they are, so the program's own parser refuses them.
    static std::optional<Options> TakeOptions(int& argc, char** argv);

    // The home screen must outlive the harness's task (the program owns both).
    StartSongHarness(Options options, HeadlessHome& home, bool quitWhenDone);

    // The home screen is shown: the first call starts the road of the song.
    void Begin();
    void OnSettlement(const PlayerData& stats);
    void OnSettlementReply(int songId);
    // 0 once the song has been played to its results, 1 when the road stopped short.
    int ExitCode() const { return m_ExitCode; }

private:
    engine::Task Run();
    // Downloads the package; false, after Finish, when it did not end on storage.
    engine::Task Download(bool& ok);
    // One frame of the scripted drummer: every drum chip whose time has come is hit.
    void Drum(GameRun& run);
    // One hit of the pad, stamped as played at `at_ms` (unscaled time), as a MIDI driver stamps it.
    void Hit(int pad, double at_ms);
    void Finish(int exitCode, const std::string& why);

    Options m_Options;
    HeadlessHome& m_Home;
    bool m_QuitWhenDone;
    bool m_Begun = false;
    bool m_Settled = false;
    bool m_Replied = false;
    int m_ExitCode = 1;
    size_t m_NextChip = 0;
    // When each pad was last hit (unscaled ms): a kit's pad sounds once per repeat gate at most.
    std::array<double, kDrumPadCount> m_LastHit_ms{};
    std::string m_Result;
};

}  // namespace program

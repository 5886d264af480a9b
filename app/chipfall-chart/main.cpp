// chipfall-chart: reads one chart file (DTX or MIDI) the way a play run does and prints it as JSON
// lines, a header and then every chip in list order, for checking charts and the reader by eye or script.
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "charts/CChip.h"
#include "charts/CChipExtension.h"
#include "charts/DTXLoader.h"
#include "core/Common.h"
#include "core/LocalConfig.h"
#include "library/Folder.h"
#include "library/SongFile.h"

namespace {

using Json = nlohmann::ordered_json;

// Returned for a malformed command line, so a script can tell it from the 1 that Fail gives for a
// chart that could not be read or listed.
constexpr int kUsageExit = 2;

void Usage(std::ostream& out) {
    out << "usage: chipfall-chart [--speed X] FILE\n"
           "  FILE        a .dtx or .mid chart\n"
           "  --speed X   play speed above 0 (default 1): note-on times are divided by it\n"
           "Prints {\"header\":{...}} and then one JSON object per chip; on failure one line on stderr and "
           "exit 1.\n";
}

// Line breaks become spaces, so a message of several lines still comes out as the single stderr
// line the usage text promises. Returning 1 lets callers write "return Fail(...)".
int Fail(std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::cerr << "chipfall-chart: " << message << '\n';
    return 1;
}

// The whole text has to be a number: "1.5" gives 1.5, while "", "1.5x", "0" and "-1" give nullopt.
// from_chars ignores the locale, so the decimal sign is a point everywhere.
std::optional<double> ParseSpeed(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", hence the separate finiteness test.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences survive whatever the locale.
std::string ToLowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

const char* InstrumentName(InstrumentType type) {
    switch (type) {
        case InstrumentType::Drum:
            return "drum";
        case InstrumentType::Piano:
            return "piano";
        case InstrumentType::Unknown:
            break;
    }
    return "unknown";
}

// Title, artist and level of a DTX chart: the song file does not keep the header, so it is read
// again with the reader's header-only mode.
void AddDtxHeader(const std::string& path, Json& header) {
    Kessaro::DTXLoader dtx;
    // Has to be set before LoadAll, which does the reading.
    dtx.IsLoadHeadOnly = true;
    dtx.LoadAll(Common::LoadTextFile(path), 1.0, 0);
    header["title"] = dtx.Title;
    header["artist"] = dtx.Artist;
    header["dlevel"] = dtx.Level;
}

int Run(const std::string& file, double speed) {
    Folder entry(FolderType::Song);
    entry.dtxFullPath = file;
    // Built after the path is in the entry; a failed load shows as instrumentType Unknown.
    SongFile song(entry);
    // The log has no sink here; the song file says why it failed.
    if (song.instrumentType == InstrumentType::Unknown) {
        return Fail(song.ErrorText().empty() ? "cannot read " + file : song.ErrorText());
    }
    bool played = false;
    // A file can load and still hold nothing to play. One drum or piano chip is enough, and the
    // test comes before any output, so a refused file leaves standard output empty.
    for (const auto& chip : song.listChip)
        played = played || chip->IsDrumsVisableChip() || chip->IsPianoChip();
    if (!played) return Fail("not a chart: no drum or piano chips in " + entry.dtxFullPath);
    // Changes the chips in place before they are listed: at speed 2 a note at 3000 ms is printed
    // with ms 1500.
    if (speed != 1.0) {
        for (const auto& chip : song.listChip) Kessaro::CChipExtension::ApplyPlaySpeed(*chip, speed);
    }

    // ordered_json prints keys in the order they were first set. The placeholders fix the places
    // of title, artist and dlevel; AddDtxHeader later overwrites their values, and a MIDI file
    // keeps "" and 0.
    Json header;
    header["file"] = entry.dtxFullPath;
    header["title"] = "";
    header["artist"] = "";
    header["dlevel"] = 0;
    if (ToLowerAscii(std::filesystem::path(entry.dtxFullPath).extension().string()) == ".dtx") {
        AddDtxHeader(entry.dtxFullPath, header);
    }
    header["bpm"] = song.BPM;
    header["instrument"] = InstrumentName(song.instrumentType);
    header["speed"] = speed;
    header["bgmOffset"] = LocalConfig::bgmOffset;
    header["chips"] = song.listChip.size();
    header["sounds"] = song.listWAV.size();
    header["tempos"] = song.listBPM.size();

    // Chart texts are UTF-8 after decoding, but a stray byte must not abort the listing.
    const auto dump = [](const Json& json) {
        // An indent of -1 keeps each object on one line. The default handler would throw on
        // invalid UTF-8; replace writes U+FFFD instead.
        return json.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    std::cout << dump(Json{{"header", header}}) << '\n';
    for (const auto& chip : song.listChip) {
        Json line;
        line["ch"] = Kessaro::ToInt(chip->Channel);
        line["pos"] = chip->noteOnPos;
        line["ms"] = chip->noteOnTime_ms;
        line["num"] = chip->Number;
        line["inner"] = chip->NumberInternal;
        line["bar"] = chip->BarNumber;
        line["dur"] = static_cast<int>(chip->Duration);
        line["stem"] = chip->StemDir;
        // Other chips have no "off" or "left" key at all, so a script must test for them.
        if (chip->IsPianoChip()) {
            line["off"] = chip->noteOffPos;
            line["left"] = chip->IsLeftHand;
        }
        std::cout << dump(line) << '\n';
    }
    // Flushed before the test, because an error such as a full disk may not show until the buffer
    // is written.
    std::cout.flush();
    if (!std::cout) return Fail("cannot write the output");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    double speed = 1.0;
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return 0;
        }
        if (arg == "--speed") {
            // The next argument is taken as the value whatever it looks like; a missing one ends
            // in the same message.
            const auto value = i + 1 < argc ? ParseSpeed(argv[i + 1]) : std::nullopt;
            if (!value) {
                std::cerr << "chipfall-chart: --speed needs a number above 0\n";
                return kUsageExit;
            }
            speed = *value;
            ++i;
            continue;
        }
        // A second file or an unknown dash option is refused, but a lone "-" passes as a file
        // name.
        if (file || (arg.starts_with("-") && arg != "-")) {
            Usage(std::cerr);
            return kUsageExit;
        }
        file = std::string(arg);
    }
    if (!file) {
        Usage(std::cerr);
        return kUsageExit;
    }
    try {
        return Run(*file, speed);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

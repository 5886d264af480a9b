// Song details: a song folder's levels and media from "set.def", its chart, and the few header
// fields of the chart itself.
#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>

#include "charts/CSetDef.h"
#include "core/AppConst.h"
#include "core/Common.h"
#include "engine/Log.h"
#include "engine/text/TextUtil.h"
#include "library/Home.h"
#include "library/LibraryPaths.h"

namespace fs = std::filesystem;

namespace {

// The header search ends at whichever limit comes first: 21 lines, blank ones included, or the
// first 65536 bytes.
constexpr int kHeaderLines = 21;
constexpr size_t kHeaderBytes = 64 * 1024;

// The files directly in the folder, in name order.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error-code forms keep the walk from throwing: a folder that cannot be opened gives an
    // empty list, and an error midway keeps the files found so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // A separate code, so that one unreadable entry is skipped without ending the loop, which
        // stops on `ec`.
        std::error_code fileError;
        if (it->is_regular_file(fileError)) files.push_back(it->path());
    }
    // Directory order is unspecified. LoadSongInfo takes the first chart of this list, so sorting
    // makes its choice repeatable.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return Home::CompareNames(a.filename().string(), b.filename().string()) < 0;
    });
    return files;
}

// The line starts with `command`, ignoring ASCII case.
bool StartsWith(std::string_view line, std::string_view command) {
    return line.size() >= command.size() &&
           engine::AsciiLower(line.substr(0, command.size())) == engine::AsciiLower(command);
}

// What follows the command, without the colons, blanks and tabs before it.
std::string Rest(std::string_view line, size_t commandLength) {
    // The length is limited because substr throws when the position lies beyond the end. "#TITLE:
    // My Song" with length 6 gives "My Song"; blanks at the end of the line stay.
    std::string_view rest = line.substr(std::min(commandLength, line.size()));
    while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    return std::string(rest);
}

// The header tempo command: "#BPM" and then a separator or nothing (not a tempo-table "#BPMzz").
bool IsHeaderBpm(std::string_view line) {
    if (!StartsWith(line, "#BPM")) return false;
    // "#BPM: 120" and a bare "#BPM" pass, "#BPM01: 180" does not. The size test comes first, so
    // the fifth character is read only if there is one.
    return line.size() == 4 || line[4] == ':' || line[4] == ' ' || line[4] == '\t';
}

// "#DLEVEL" 85 gives "8.5": the value times 0.1 in single precision, in its shortest form.
std::string DifficultyText(const std::string& text) {
    const std::string_view trimmed = engine::TrimAscii(text);
    int value = 0;
    const char* begin = trimmed.data();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
    if (!trimmed.empty() && *begin == '+') ++begin;
    const auto [end, ec] = std::from_chars(begin, trimmed.data() + trimmed.size(), value);
    // The whole text must be a number: an empty value or "85a" throws. LoadDefaultSongInfo catches
    // it and gives up the rest of the header, keeping the fields already read.
    if (ec != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty()) {
        throw std::invalid_argument("#DLEVEL is not a whole number: " + text);
    }
    const float level = static_cast<float>(value) * 0.1f;
    char buffer[32];
    // The shortest form has no needless decimals: 80 gives "8", not "8.0".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, level);
    return std::string(buffer, written.ptr);
}

// Seconds since 1970, held to the 32-bit range instead of wrapping; 0 if the time cannot be read.
int32_t DirectoryTime(const fs::path& folder) {
    std::error_code ec;
    const auto written = fs::last_write_time(folder, ec);
    if (ec) return 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(written).time_since_epoch())
                             .count();
    if (seconds < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(seconds);
}

}  // namespace

// Fills the given entry, or a new one if none is given, and returns it. Null means the folder is
// missing, unreadable or holds nothing to play, but a given entry may by then be partly filled.
// Reading the same entry again is normal and keeps the level chosen before.
Home::FolderPtr Home::LoadSongInfo(const std::string& absolutePath, FolderPtr song) {
    try {
        const fs::path folder(AppConst::ReplaceSeparatorChar(absolutePath));
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return nullptr;
        if (!song) song = std::make_shared<Folder>(FolderType::Song);

        if (const auto setDef = library::ResolveInFolder(folder, "set.def")) {
            CSetDef def;
            def.Load(*setDef);
            // A "set.def" without a block fails the whole folder, even if charts lie beside it.
            if (def.blocks.empty()) return nullptr;
            // Only the first block is used; further ones are ignored.
            const CSetDef::CBlock& block = def.blocks.front();
            song->title = block.title;
            song->mpeg = block.mpeg;
            song->bgmFile = block.bgmFile;
            song->bgmOffset = block.bgmOffset;
            song->bgImage = block.bgImage;
            song->skin = block.skin;
            song->metro = block.metro;
            song->is3D = block.is3D;
            song->preImage = engine::AsciiLower(block.preImage);
            song->preSound = engine::AsciiLower(block.preSound);
            if (block.title.empty() && !block.mpeg.empty()) song->title = block.mpeg;
            // Built on curFolder, so unlike dtxFullPath it does not start from the absolute path
            // passed in.
            song->comboPath =
                block.combo.empty() ? std::string() : (fs::path(song->curFolder) / block.combo).string();
            for (size_t j = 0; j < block.files.size(); ++j) {
                const std::string& file = block.files[j];
                // Files and labels belong together by position; a slot lacking either one is no
                // level.
                if (file.empty() || j >= block.label.size() || block.label[j].empty()) continue;
                const std::string& label = block.label[j];
                // The first file of a label wins. This also keeps the lists from growing when the
                // same entry is read again.
                if (std::find(song->dtxLabels.begin(), song->dtxLabels.end(), label) !=
                    song->dtxLabels.end()) {
                    continue;
                }
                const std::string lower = engine::AsciiLower(file);
                // Charts are written on case-blind systems: the name is matched case-blind here.
                const auto chart = library::ResolveInFolder(folder, lower);
                // A level whose chart is not in the folder is not offered.
                if (!chart) continue;
                // Both lists grow together, because ChooseSongLevel uses one index for label and
                // file.
                song->dtxLabels.push_back(label);
                song->dtxFiles.push_back(lower);
                // The first usable level is the default. On a second read the field is already
                // set, so the player's choice is not overwritten.
                if (song->dtxFile.empty()) {
                    song->dtxLabel = label;
                    song->dtxFile = lower;
                    song->dtxFullPath = chart->string();
                }
            }
        }

        // Reached when there is no "set.def" or none of its charts exists: the first .dtx or .mid
        // in name order is taken. No labels are added for it, so such a song has no level to
        // choose from.
        if (song->dtxFullPath.empty()) {
            for (const fs::path& file : FilesIn(folder)) {
                if (library::HasExtension(file, ".dtx") || library::HasExtension(file, ".mid")) {
                    song->dtxFile = file.filename().string();
                    song->dtxFullPath = file.string();
                    break;
                }
            }
        }
        // Called only for a missing title or picture. Its result is ignored, as the fields it
        // could fill are enough.
        if (song->title.empty() || song->preImage.empty()) LoadDefaultSongInfo(*song, folder);
        song->directoryTime = DirectoryTime(folder);
        if (song->preImage.empty()) song->preImage = "pre.jpg";
        // A folder with neither chart nor video is not a song.
        if (song->dtxFile.empty() && song->mpeg.empty()) return nullptr;
        return song;
    } catch (const std::exception& e) {
        // One broken folder is logged and reported as null instead of ending the caller's work.
        engine::Log::Warning("The song folder " + absolutePath + " cannot be read: " + e.what());
        return nullptr;
    }
}

// Needs dtxFullPath to be set. True means a .dtx header was read through; a MIDI song returns
// false even though its fields were filled from file names.
bool Home::LoadDefaultSongInfo(Folder& song, const fs::path& directory) {
    std::error_code ec;
    const fs::path chart(song.dtxFullPath);
    if (song.dtxFullPath.empty() || !fs::is_regular_file(chart, ec)) return false;
    if (library::HasExtension(chart, ".mid")) {
        if (song.title.empty()) song.title = chart.stem().string();
        for (const fs::path& file : FilesIn(directory)) {
            const std::string name = file.filename().string();
            const std::string lower = engine::AsciiLower(name);
            // The names keep their own case here, and if several files match, the last in name
            // order wins.
            if (lower == "pre.jpg" || lower == "pre.png") song.preImage = name;
            if (lower == "pre.mp3" || lower == "pre.ogg") song.preSound = name;
            if (lower == "bgm.mp3" || lower == "bgm.ogg") song.bgmFile = name;
        }
        return false;
    }
    if (!library::HasExtension(chart, ".dtx")) return false;
    try {
        // Only the head of the chart holds its header: a huge chart costs no more than a small one,
        // and the cut at the end of the head reads as a replacement character.
        const Common::FileBytes head = Common::ReadFileBytes(chart, kHeaderBytes);
        // Without bytes the text is empty: the loop sees one empty line, moves start to 1 and
        // ends.
        std::string text = head.bytes ? AppConst::ConvertChartToUTF8(*head.bytes) : std::string();
        std::erase(text, '\r');
        size_t start = 0;
        for (int lineNumber = 0; lineNumber < kHeaderLines && start <= text.size(); ++lineNumber) {
            // The last line may have no line feed, so a failed search is cut to the text's end.
            // Start then lands one past the size, which ends the loop.
            const size_t end = std::min(text.find('\n', start), text.size());
            std::string_view line(text.data() + start, end - start);
            start = end + 1;
            while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
            if (line.empty()) continue;
            if (StartsWith(line, "#TITLE")) {
                // Title, picture and preview sound from "set.def" take precedence over the header.
                // Artist, tempo and difficulty are overwritten by each matching line.
                if (song.title.empty()) song.title = Rest(line, 6);
            } else if (StartsWith(line, "#ARTIST")) {
                song.artist = Rest(line, 7);
            } else if (IsHeaderBpm(line)) {
                const std::string bpm = Rest(line, 4);
                // Only the whole part is kept: "120.5" becomes "120", and without a point the text
                // stays as it is.
                song.bpm = bpm.substr(0, bpm.find('.'));
            } else if (StartsWith(line, "#DLEVEL")) {
                song.dlevel = DifficultyText(Rest(line, 7));
            } else if (StartsWith(line, "#PREIMAGE")) {
                if (song.preImage.empty()) song.preImage = engine::AsciiLower(Rest(line, 9));
            } else if (StartsWith(line, "#PREVIEW")) {
                if (song.preSound.empty()) song.preSound = engine::AsciiLower(Rest(line, 8));
            }
            // Once all six fields are filled, the remaining lines are not read.
            if (!song.title.empty() && !song.artist.empty() && !song.bpm.empty() && !song.dlevel.empty() &&
                !song.preImage.empty() && !song.preSound.empty()) {
                break;
            }
        }
    } catch (const std::exception& e) {
        engine::Log::Warning("The chart header of " + song.dtxFullPath + " cannot be read: " + e.what());
        return false;
    }
    if (song.preImage.empty()) song.preImage = "pre.jpg";
    return true;
}

// Favourites: relative song paths in memory and in "Fav.txt" of the configuration folder, the move
// of an older "Fav.txt" and the import of the legacy scrambled "Fav.dat", and the favourites list.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/StoredFile.h"
#include "engine/text/TextUtil.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "library/LibraryServices.h"

namespace fs = std::filesystem;

namespace {

// The name serves both the current file in the configuration folder and the older one in the data
// folder, so changing it affects loading, moving and saving together.
constexpr const char* kFavoritesFile = "Fav.txt";
constexpr const char* kLegacyFile = "Fav.dat";

// Saves in request order: each worker job writes the oldest text still queued.
struct FavoritesWriter {
    // Guards queue and pending. SaveFavorites takes this lock alone, so the caller does not wait
    // for a disk write that is under way.
    std::mutex queueLock;
    std::deque<std::string> queue;
    // Held by a job from taking its text until the write has ended, and taken before queueLock.
    // Without it two jobs could take texts in order but finish their writes in the other order,
    // leaving the older list on disk.
    std::mutex writeLock;
    std::condition_variable idle;
    // Counts saves from the request to the end of their write. The queue's size would not do,
    // since a text being written has already left the queue.
    int pending = 0;
};

// One instance, built on first use and shared by SaveFavorites, its jobs and
// WaitForFavoritesSaves.
FavoritesWriter& Writer() {
    static FavoritesWriter writer;
    return writer;
}

// The file's bytes; a damaged one (far too large, unreadable) is kept aside as "*.bad" so that the
// next save does not replace it, and the player is told.
std::optional<std::string> ReadBytes(const fs::path& path) {
    auto read = engine::ReadStoredFile(path);
    if (read.Ok()) return std::move(read.bytes);
    if (read.Damaged()) {
        const auto kept = engine::KeepAsDamaged(path);
        engine::Log::Error(
            "Favourites: " + path.filename().string() + " is damaged (" + read.error + "); " +
            (kept ? "kept as " + kept->filename().string() : std::string("it could not be kept")));
        Common::ReportDamagedFile(path.filename().string());
    }
    // Callers get the same empty result for a damaged file and for one that could not be read for
    // another reason; they go on without its content.
    return std::nullopt;
}

// Text of a favourites file: a byte-order mark picks UTF-8, UTF-16 or UTF-32; none means UTF-8.
std::string DecodeText(const std::string& bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < mark.size()) return false;
        size_t i = 0;
        for (unsigned char m : mark) {
            if (at(i++) != m) return false;
        }
        return true;
    };
    if (starts({0xEF, 0xBB, 0xBF})) return bytes.substr(3);
    // The four-byte mark must be tested before the UTF-16 one, because FF FE 00 00 also starts
    // with FF FE and would otherwise be read as UTF-16 text beginning with a null character.
    const bool utf32le = starts({0xFF, 0xFE, 0x00, 0x00});
    if (utf32le || starts({0x00, 0x00, 0xFE, 0xFF})) {
        std::string out;
        // Starts behind the four-byte mark and takes whole units; one to three bytes left over at
        // the end are dropped.
        for (size_t i = 4; i + 3 < bytes.size(); i += 4) {
            // The highest byte is widened to char32_t before the shift, as a value of 0x80 or more
            // moved up by 24 bits does not fit a signed int. In little-endian order 41 00 00 00
            // gives 0x41, the letter A.
            const char32_t c = utf32le ? at(i) | at(i + 1) << 8 | at(i + 2) << 16 | char32_t(at(i + 3)) << 24
                                       : char32_t(at(i)) << 24 | at(i + 1) << 16 | at(i + 2) << 8 | at(i + 3);
            // Values above 0x10FFFF and the surrogate range D800 to DFFF are not characters, so
            // each becomes the replacement character FFFD and the rest of the text is still read.
            engine::AppendUtf8(out, c <= 0x10FFFF && (c < 0xD800 || c >= 0xE000) ? c : 0xFFFD);
        }
        return out;
    }
    const bool utf16le = starts({0xFF, 0xFE});
    if (utf16le || starts({0xFE, 0xFF})) {
        std::u16string units;
        // Starts behind the two-byte mark; an odd last byte is ignored. Surrogate pairs stay as
        // two units here and are left to the conversion below.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(utf16le ? at(i) | at(i + 1) << 8 : at(i) << 8 | at(i + 1));
        }
        return engine::Utf16ToUtf8(units);
    }
    return bytes;
}

// Lines end at LF, CR LF or CR; the last line end does not start an empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line. "a\r\nb"
            // gives a and b, while "a\n\nb" keeps its empty middle line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end; after a final line end nothing is left to add.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The legacy scramble's key is a build setting; without it the legacy file is not read.
std::string LegacyKey() {
    const auto text = engine::Runtime::Current().Data().ReadFile("BuildSettings.json");
    if (!text) return {};
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an
    // object, so it ends in the same empty key as a missing setting.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("legacyFavoritesKey") ||
        !json["legacyFavoritesKey"].is_string()) {
        return {};
    }
    return json["legacyFavoritesKey"].get<std::string>();
}

// Fills m_Favorites only and writes no file. The next SaveFavorites creates the text file, and
// from then on LoadFavorites finds that one first and no longer comes here.
void ImportLegacy(const fs::path& file) {
    const std::string key = LegacyKey();
    if (key.empty()) {
        engine::Log::Warning("Fav.dat is not read: no key for it is set");
        return;
    }
    const auto bytes = ReadBytes(file);
    if (!bytes) return;
    try {
        const auto json =
            nlohmann::json::parse(engine::Utf16ToUtf8(Home::Encryption(engine::Utf8ToUtf16(*bytes), key)));
        for (const auto& record : json) {
            // A record without either field, or with one that is not a string, throws and ends the
            // import; the favourites added before it stay in the list.
            const std::string root = record.at("songRootPath").get<std::string>();
            const std::string path = record.at("songPath").get<std::string>();
            Home::m_Favorites.push_back(Home::GetRelativePath(Home::FullPath(root, path)));
        }
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("Fav.dat cannot be read: ") + e.what());
    }
}

// The favourite's root and the part below it: "NetDTXFiles/pkg/song" gives the package root and
// "pkg/song".
std::optional<std::pair<std::string, std::string>> SplitFavorite(const std::string& favorite) {
    const std::string normal = AppConst::ReplaceSeparatorChar(favorite);
    // The order matters: "NetDTXFiles" contains "DTXFiles", so with the shorter name first a
    // package song would be given the local root.
    const std::pair<const char*, const std::string*> roots[] = {{"NetDTXFiles", &AppConst::NetDtxFilePath()},
                                                                {"DTXFiles", &AppConst::DtxFilePath()}};
    for (const auto& [name, root] : roots) {
        if (normal.find(name) == std::string::npos) continue;
        const size_t slash = normal.find('/');
        // Cuts at the first slash, so the path is expected to be relative with the root's name as
        // its first part. A path without a slash gives the root with an empty part below it.
        return std::make_pair(*root, slash == std::string::npos ? std::string() : normal.substr(slash + 1));
    }
    // Neither root name occurs in the path; LoadFavoritesSong then leaves the song's root and
    // folder as LoadSetDefFast made them.
    return std::nullopt;
}

}  // namespace

void Home::LoadFavorites() {
    const fs::path configs = AppConst::CustomConfigPath();
    const fs::path favorites = configs / kFavoritesFile;
    const fs::path older = fs::path(AppConst::DataPath()) / kFavoritesFile;
    std::error_code ec;
    // A save that was killed leaves its temporary file; the file itself is the old one or the new.
    engine::RemoveLeftoverTemporaries(favorites);
    try {
        // When both files exist the one in the configuration folder wins and the older is deleted
        // unread. Otherwise the older one's bytes are copied as they are, without decoding, and
        // the code below reads the copy.
        if (fs::exists(older, ec)) {
            if (fs::exists(favorites, ec)) {
                fs::remove(older, ec);
            } else if (const auto bytes = ReadBytes(older)) {
                const auto written = engine::WriteFileAtomic(favorites, *bytes);
                // Leaves before the older file is removed, so a failed write does not lose the
                // list. Nothing is loaded in this run, and the next load tries the move again.
                if (!written.ok) throw std::runtime_error(written.error);
                fs::remove(older, ec);
            }
        }
        if (fs::exists(favorites, ec)) {
            if (const auto bytes = ReadBytes(favorites)) {
                for (std::string& line : SplitLines(DecodeText(*bytes)))
                    m_Favorites.push_back(std::move(line));
            }
        } else if (const fs::path legacy = fs::path(AppConst::DataPath()) / kLegacyFile;
                   fs::exists(legacy, ec)) {
            ImportLegacy(legacy);
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Favourites: ") + e.what());
    }
}

void Home::SaveFavorites() {
    std::string text;
    // The text is built from the list here, on the calling thread, so later changes to m_Favorites
    // cannot reach a job that is still waiting.
    for (const std::string& favorite : m_Favorites) text += favorite + "\n";
    const fs::path file = fs::path(AppConst::CustomConfigPath()) / kFavoritesFile;
    FavoritesWriter& writer = Writer();
    {
        // Queued and counted before the job is started: a job takes the front without checking for
        // an empty queue, so there must be one text for each job.
        std::lock_guard lock(writer.queueLock);
        writer.queue.push_back(std::move(text));
        ++writer.pending;
    }
    Loom::RunAsync([file] {
        FavoritesWriter& w = Writer();
        // Jobs may start in another order than they were requested. If B's job runs first after
        // saves A and B, it takes and writes A, and the other job then writes B, so the file ends
        // with the newest list.
        std::lock_guard write(w.writeLock);
        std::string next;
        {
            std::lock_guard lock(w.queueLock);
            next = std::move(w.queue.front());
            w.queue.pop_front();
        }
        // A failed save keeps the previous file; the list stays in memory for the next save.
        const auto written = engine::WriteFileAtomic(file, next);
        if (!written.ok) engine::Log::Error("Favourites could not be saved: " + written.error);
        std::lock_guard lock(w.queueLock);
        // Counted down after a failed write too; otherwise a waiter would sit out its whole
        // timeout.
        --w.pending;
        w.idle.notify_all();
    });
}

// True means that no save is outstanding, not that each one succeeded. False means the timeout
// passed first; the saves go on regardless.
bool Home::WaitForFavoritesSaves(double timeoutSeconds) {
    FavoritesWriter& writer = Writer();
    std::unique_lock lock(writer.queueLock);
    return writer.idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                [&] { return writer.pending == 0; });
}

// XOR with a stream that depends only on position and key, so the same call scrambles and
// unscrambles. An empty key returns the text unchanged.
std::u16string Home::Encryption(const std::u16string& str, std::string_view key) {
    std::u16string out(str);
    if (key.empty()) return out;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t k = static_cast<unsigned char>(key[i % key.size()]);
        // The first unit stays as it is, since i is 0. With the key "A", which is 65, unit 1 is
        // XORed with 65 and unit 4 with 260 % 255 = 5.
        out[i] = static_cast<char16_t>(out[i] ^ static_cast<char16_t>((i * k) % 255));
    }
    return out;
}

// A toggle: a song already in the list is removed, another is appended, and either way the list is
// saved. The comparison is on the relative path, the form in which the file stores it.
void Home::AddFavorites(const Folder& data) {
    const std::string favorite = GetRelativePath(FullPath(data));
    const auto it = std::find(m_Favorites.begin(), m_Favorites.end(), favorite);
    if (it != m_Favorites.end()) {
        m_Favorites.erase(it);
    } else {
        m_Favorites.push_back(favorite);
    }
    SaveFavorites();
}

bool Home::IsFavorites(const Folder& data) {
    const std::string favorite = GetRelativePath(FullPath(data));
    return std::find(m_Favorites.begin(), m_Favorites.end(), favorite) != m_Favorites.end();
}

// The view is read before it is set to SubFolder, because it decides where the back item leads.
// When it is SubFolder already, no list is built and the panel is shown with what it holds.
void Home::OnFavorites() {
    if (m_CurrentScrollView == ScrollViewType::NetLib) {
        LoadFavoritesSong(AppConst::NetDtxFilePath());
    } else if (m_CurrentScrollView == ScrollViewType::LocalLib) {
        LoadFavoritesSong(AppConst::DtxFilePath());
    }
    m_CurrentScrollView = ScrollViewType::SubFolder;
    if (selectedItem) selectedItem->OnSelect(false);
    selectedItem.reset();
    LibraryServices::Screens().HomeShow(HomePanelType::SubFolder);
}

// Lists favourites of both roots; backFolder only sets the target of the back item.
void Home::LoadFavoritesSong(const std::string& backFolder) {
    FolderList list;
    std::vector<std::string> kept;
    for (const std::string& favorite : m_Favorites) {
        FolderPtr song = LoadSetDefFast(favorite);
        if (!song) continue;  // gone from storage: dropped here, and from the file at the next save
        if (const auto split = SplitFavorite(favorite)) {
            song->rootFolder = split->first;
            song->curFolder = split->second;
        }
        // LoadSetDefFast has just found the song folder on the device, so the song counts as
        // downloaded.
        song->state = DownloadState::Done;
        song->onClick = [](const ItemPtr& item) { OnSelectItem(item); };
        // The lookup needs the normalised path below the root. A song without an entry there, such
        // as one the server does not know, keeps its default id.
        if (const auto id = m_SongNameToID.find(AppConst::ReplaceSeparatorChar(song->curFolder));
            id != m_SongNameToID.end()) {
            song->song_id = id->second;
        }
        list.push_back(std::move(song));
        kept.push_back(favorite);
    }
    m_Favorites = std::move(kept);
    LibraryServices::Screens().CreateItemList(HomePanelType::SubFolder, list, MakeBackItem(backFolder, ""),
                                              "");
}

void Home::OnClickDeleteFav(const ItemPtr& item) {
    AppServices::Screens().MessageBoxShow(
        Language::Get("Tips"), Language::Get("DeleteSongFav"), MessageBoxType::YesOrNo,
        [item] {
            try {
                const FolderPtr entry = item ? item->Entry() : nullptr;
                if (!entry) return;
                const std::string favorite = GetRelativePath(FullPath(*entry));
                const auto it = std::find(m_Favorites.begin(), m_Favorites.end(), favorite);
                if (it != m_Favorites.end()) m_Favorites.erase(it);
                // The row goes even when the path was not in the list, and the save follows once
                // both the list and the panel are changed.
                LibraryServices::Screens().RemoveItem(HomePanelType::SubFolder, item);
                SaveFavorites();
            } catch (const std::exception& e) {
                AppServices::Screens().MessageBoxShow("删除过程发生错误", e.what(), MessageBoxType::Done,
                                                      nullptr, nullptr, 30);
            }
        },
        nullptr, 30);
}

// Saving and unpacking a package archive on a worker.
#include "library/PackageUnpacker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <set>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/io/ZipArchive.h"
#include "engine/text/TextFormat.h"
#include "engine/text/TextUtil.h"
#include "library/Leftovers.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 256 * 1024;

using Outcome = PackageUnpacker::Outcome;
using Result = PackageUnpacker::Result;

Result Fail(Outcome outcome, std::string message, std::string lastEntry = {}, int error = 0) {
    return {outcome, std::move(message), std::move(lastEntry), error};
}

// Names are stored as GBK unless the archive marks them as UTF-8; back slashes become separators
// only after decoding, since 0x5C can be the second byte of a GBK character.
std::string DecodeName(const engine::ZipArchive::Entry& entry) {
    std::string name = entry.rawName;
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii && !entry.utf8) {
        const auto bytes = std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        if (auto decoded = engine::CodePageToUtf8(bytes, "GBK", 1)) name = std::move(*decoded);
    }
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

struct Planned {
    uint64_t index;
    std::string name;  // decoded, for the texts
    std::string rest;  // below the package folder; empty for the folder itself
    bool isDirectory;
    uint64_t size;
};

// Closes the stream through the writes it came from, also on an early return.
class FileCloser {
public:
    FileCloser(engine::IFileWrites& files, std::FILE* f, fs::path path)
        : m_Files(files), m_File(f), m_Path(std::move(path)) {}
    ~FileCloser() {
        if (m_File) m_Files.Close(m_File, m_Path);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    // The errno of a failed flush or close, else 0.
    int Close() { return m_Files.Close(std::exchange(m_File, nullptr), m_Path); }

private:
    engine::IFileWrites& m_Files;
    std::FILE* m_File;
    fs::path m_Path;
};

// Every folder a relative path names below `top`: "a/b" gives top/a and top/a/b.
void AddFolders(const fs::path& top, const fs::path& relative, std::set<fs::path>& out) {
    fs::path folder = top;
    for (const fs::path& part : relative) {
        folder /= part;
        out.insert(folder);
    }
}

}  // namespace

PackageUnpacker::~PackageUnpacker() {
    Cancel();
    if (m_Thread.joinable()) m_Thread.join();
}

void PackageUnpacker::Start(Job job, Done done) {
    if (m_Thread.joinable()) m_Thread.join();
    m_Cancel = false;
    m_Progress = 0;
    SetText({});
    m_Thread = std::thread([this, job = std::move(job), done = std::move(done)] {
        Result result;
        try {
            result = Run(job);
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Unpacking a song package failed: ") + e.what());
            result = Fail(Outcome::EntryFailed, e.what());
        } catch (...) {
            engine::Log::Exception("Unpacking a song package failed");
            result = Fail(Outcome::EntryFailed, "unknown error");
        }
        if (result.outcome == Outcome::Cancelled || !done) return;
        try {
            done(std::move(result));
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("Handing back an unpacked package failed: ") + e.what());
        } catch (...) {
            engine::Log::Exception("Handing back an unpacked package failed");
        }
    });
}

void PackageUnpacker::Cancel() { m_Cancel = true; }

std::string PackageUnpacker::ProgressText() const {
    std::lock_guard lock(m_TextLock);
    return m_Text;
}

void PackageUnpacker::SetText(std::string text) {
    std::lock_guard lock(m_TextLock);
    m_Text = std::move(text);
}

std::string PackageUnpacker::ShortName(const std::string& packageFolder) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : packageFolder) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::optional<std::string> PackageUnpacker::SafeEntryPath(const std::string& name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return std::nullopt;
    }
    std::string path = name;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.empty() || path.front() == '/') return std::nullopt;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        return std::nullopt;
    }
    std::string out;
    for (const std::string& part : engine::PathComponents(path)) {
        if (part == "..") return std::nullopt;
        if (part == ".") continue;
        out += out.empty() ? part : "/" + part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

PackageUnpacker::Result PackageUnpacker::Run(const Job& job) {
    std::error_code ec;
    const library::StopAsked stop = [this] { return m_Cancel.load(); };
    // The save: the body reaches the disk before it is taken for the archive.
    if (int rc = m_Files.SyncFile(job.bodyFile); rc != 0) {
        return Fail(Outcome::SaveFailed, job.bodyFile.string() + ": " + std::strerror(rc), {}, rc);
    }

    // From here on the body and the archive go at the end, whatever happens.
    struct ArchiveRemover {
        const fs::path& body;
        const fs::path& file;
        ~ArchiveRemover() {
            std::error_code e;
            fs::remove(body, e);
            fs::remove(file, e);
            if (e)
                engine::Log::Error("The package archive " + file.string() +
                                   " cannot be deleted: " + e.message());
        }
    } archiveRemover{job.bodyFile, job.zipFile};

    if (!fs::is_directory(job.packageRoot, ec)) {
        return Fail(Outcome::NoTarget, "指定的目录: " + job.packageRoot.string() + " 不存在!");
    }
    const std::vector<std::string> package = engine::PathComponents(job.packageFolder);
    if (package.empty() || !SafeEntryPath(job.packageFolder)) {
        return Fail(Outcome::NoTarget, "not a package folder: " + job.packageFolder);
    }

    // The unpack folder exists before the archive does, so that an archive left by a crash always
    // has a folder beside it that shows it for a leftover.
    const fs::path destination = job.packageRoot / job.packageFolder;
    const fs::path staging = library::StagingFolderOf(destination);
    if (!library::RemoveTree(staging, stop)) {
        if (m_Cancel) return Fail(Outcome::Cancelled, {});
        return Fail(Outcome::FolderFailed, staging.string() + ": cannot be emptied");
    }
    struct StagingRemover {
        const fs::path& folder;
        const library::StopAsked& stop;
        ~StagingRemover() { library::RemoveTree(folder, stop); }
    } stagingRemover{staging, stop};
    fs::create_directories(staging, ec);
    if (ec) return Fail(Outcome::FolderFailed, staging.string() + ": " + ec.message(), {}, ec.value());

    fs::remove(job.zipFile, ec);
    ec = m_Files.Rename(job.bodyFile, job.zipFile);
    if (ec) return Fail(Outcome::SaveFailed, ec.message(), {}, ec.value());

    // Refused before the directory is read: its reading costs time and memory for every entry, and
    // a bomb of tiny entries has a great many.
    const auto tooMany = [&](uint64_t count) {
        return Fail(Outcome::TooManyEntries, "the archive holds " + std::to_string(count) + " entries");
    };
    if (const auto declared = engine::ZipArchive::DeclaredCount(job.zipFile);
        declared && *declared > job.limits.maxEntries) {
        return tooMany(*declared);
    }
    std::string error;
    const auto archive = engine::ZipArchive::Open(job.zipFile, job.password, error);
    if (!archive) return Fail(Outcome::NotAnArchive, error);
    const uint64_t count = archive->Count();
    if (count == 0) return Fail(Outcome::NotAnArchive, "the archive holds no entry");
    if (count > job.limits.maxEntries) return tooMany(count);

    // Every name is checked before anything is written.
    std::vector<Planned> plan;
    std::string last;
    uint64_t declared = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const auto entry = archive->Stat(i, error);
        if (!entry) return Fail(i == 0 ? Outcome::NotAnArchive : Outcome::HeaderFailed, error, last);
        const std::string name = DecodeName(*entry);
        last = name;
        const auto safe = SafeEntryPath(name);
        if (!safe)
            return Fail(Outcome::UnsafeEntry, "the entry \"" + name + "\" lies outside the package", name);
        if (entry->isLink) return Fail(Outcome::UnsafeEntry, "the entry \"" + name + "\" is a link", name);
        const std::vector<std::string> parts = engine::PathComponents(*safe);
        bool inside = parts.size() >= package.size();
        for (size_t k = 0; inside && k < package.size(); ++k) {
            inside = engine::AsciiLower(parts[k]) == engine::AsciiLower(package[k]);
        }
        if (!inside) {
            engine::Log::Warning("Package " + job.packageFolder + ": the entry \"" + name +
                                 "\" lies outside the package folder and is skipped");
            continue;
        }
        std::string rest;
        for (size_t k = package.size(); k < parts.size(); ++k)
            rest += rest.empty() ? parts[k] : "/" + parts[k];
        if (rest.empty() && !entry->isDirectory) {
            return Fail(Outcome::UnsafeEntry, "the entry \"" + name + "\" would replace the package folder",
                        name);
        }
        if (!entry->isDirectory) {
            // Saturating: declared sizes are the archive's word and may add up past any integer.
            declared = entry->size > UINT64_MAX - declared ? UINT64_MAX : declared + entry->size;
        }
        plan.push_back({i, name, rest, entry->isDirectory, entry->isDirectory ? 0 : entry->size});
    }

    const std::string declaredText = std::to_string(declared) + " bytes";
    if (declared > job.limits.maxBytes) {
        return Fail(Outcome::TooLarge, "the archive declares " + declaredText, last);
    }
    const uint64_t archiveBytes = fs::file_size(job.zipFile, ec);
    if (!ec && archiveBytes > 0 && declared / archiveBytes >= job.limits.maxRatio) {
        return Fail(Outcome::AbsurdRatio,
                    "the archive of " + std::to_string(archiveBytes) + " bytes declares " + declaredText,
                    last);
    }
    const fs::space_info space = fs::space(job.packageRoot, ec);
    if (!ec && declared > space.available) {
        return Fail(
            Outcome::NoRoom,
            "the archive declares " + declaredText + ", " + std::to_string(space.available) + " are free",
            last, ENOSPC);
    }

    // Every file is written first and synced with the others after: one sync after another between
    // writes would make each file wait for the disk on its own.
    std::vector<char> buffer(kChunk);
    std::vector<std::pair<fs::path, const Planned*>> files;
    std::set<fs::path> folders;
    for (const Planned& p : plan) {
        if (m_Cancel) return Fail(Outcome::Cancelled, {});
        const fs::path target = staging / p.rest;
        const std::string fileName = p.isDirectory ? std::string() : target.filename().string();
        if (!p.isDirectory && engine::AsciiLower(target.extension().string()) != ".mp3") {
            SetText(engine::FormatText(job.progressPattern, fileName));
        }
        m_Progress = 0;
        const fs::path folder = p.isDirectory ? target : target.parent_path();
        fs::create_directories(folder, ec);
        if (ec) return Fail(Outcome::FolderFailed, folder.string() + ": " + ec.message(), p.name, ec.value());
        AddFolders(staging, p.isDirectory ? fs::path(p.rest) : fs::path(p.rest).parent_path(), folders);
        if (p.isDirectory) continue;

        auto reader = archive->OpenEntry(p.index, error);
        if (!reader) return Fail(Outcome::EntryFailed, error, p.name);
        std::FILE* raw = m_Files.Create(target);
        if (!raw)
            return Fail(Outcome::EntryFailed, target.string() + ": " + std::strerror(errno), p.name, errno);
        FileCloser out(m_Files, raw, target);
        uint64_t written = 0;
        for (;;) {
            if (m_Cancel) return Fail(Outcome::Cancelled, {});
            const int64_t n = reader->Read(buffer.data(), buffer.size());
            if (n < 0) {
                return Fail(reader->Overran() ? Outcome::Overran : Outcome::EntryFailed, reader->Error(),
                            p.name);
            }
            if (n == 0) break;
            if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), raw) != static_cast<size_t>(n)) {
                const int rc = errno != 0 ? errno : EIO;
                return Fail(Outcome::EntryFailed, target.string() + ": " + std::strerror(rc), p.name, rc);
            }
            written += static_cast<uint64_t>(n);
            m_Progress = p.size == 0 ? 1.0f : static_cast<float>(written) / static_cast<float>(p.size);
        }
        if (const int rc = out.Close(); rc != 0) {
            return Fail(Outcome::EntryFailed, target.string() + ": " + std::strerror(rc), p.name, rc);
        }
        m_Progress = 1;
        files.emplace_back(target, &p);
    }
    if (files.empty()) {
        return Fail(Outcome::NothingInside, "the archive holds no file of the package " + job.packageFolder,
                    last);
    }

    // Onto the disk before the folder takes its name: the files, then the folders that name them,
    // the deepest first.
    for (const auto& [file, p] : files) {
        if (m_Cancel) return Fail(Outcome::Cancelled, {});
        if (const int rc = m_Files.SyncFile(file); rc != 0) {
            return Fail(Outcome::EntryFailed, file.string() + ": " + std::strerror(rc), p->name, rc);
        }
    }
    std::vector<fs::path> byDepth(folders.begin(), folders.end());
    const auto depth = [](const fs::path& f) { return std::distance(f.begin(), f.end()); };
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
    byDepth.push_back(staging);
    for (const fs::path& folder : byDepth) {
        if (const int rc = m_Files.SyncFolder(folder); rc != 0) {
            return Fail(Outcome::FolderFailed, folder.string() + ": " + std::strerror(rc), last, rc);
        }
    }

    // Into place. An old package folder trades names with the new one, so the package is never
    // missing; the old one, now the unpack folder, goes after (or with the next start's sweep).
    if (fs::exists(fs::symlink_status(destination, ec))) {
        ec = m_Files.Exchange(staging, destination);
        if (ec == std::errc::invalid_argument || ec == std::errc::function_not_supported) {
            // A file system without the swap: the old folder steps aside under a leftover's name.
            const fs::path aside = staging.string() + "-old";
            if (!library::RemoveTree(aside, stop)) return Fail(Outcome::Cancelled, {});
            ec = m_Files.Rename(destination, aside);
            if (!ec) {
                ec = m_Files.Rename(staging, destination);
                if (ec) {
                    std::error_code back;
                    fs::rename(aside, destination, back);
                } else {
                    library::RemoveTree(aside, stop);
                }
            }
        }
    } else {
        ec = m_Files.Rename(staging, destination);
    }
    if (ec) return Fail(Outcome::FolderFailed, destination.string() + ": " + ec.message(), last, ec.value());
    // The name itself; the files under it are on the disk already, so a failure here leaves a whole
    // package that a crash might only take back to the old one or to not being there.
    if (const int rc = m_Files.SyncFolder(destination.parent_path()); rc != 0) {
        engine::Log::Warning("The package folder " + destination.string() +
                             " is in place but its name may not be on the disk yet: " + std::strerror(rc));
    }
    m_Progress = 1;
    return {Outcome::Unpacked, {}, last, 0};
}

// The save and unpack of one downloaded song package, on a worker thread of its own so that no frame
// waits for the disk or for inflating: the fetched body is synced and moved to its archive name, the
// archive's entries are checked, then all written into a hidden folder beside the package folder and
// synced together, and that folder takes the package folder's place only once every file is on the
// disk: a package folder that looks whole is whole, and an old one stays until then. The archive goes
// at the end. An archive whose declared sizes add up to too much, or to more than the free space, or
// that holds too many entries, is refused before anything is written; an entry whose data runs past
// its declared size stops there.
// Progress (the current entry's share, the text naming it) may be read from any thread; the result
// is handed to the callback on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/io/FileSync.h"

class PackageUnpacker {
public:
    // What an archive may declare.
    struct Limits {
        uint64_t maxEntries = 20000;
        uint64_t maxBytes = uint64_t{4} << 30;  // all files unpacked
        // Unpacked bytes per byte of archive; song packages are mostly audio that hardly deflates.
        uint64_t maxRatio = 500;
    };

    struct Job {
        std::filesystem::path bodyFile;     // the fetched body ("P.zip.part")
        std::filesystem::path zipFile;      // where the archive is saved ("P.zip")
        std::filesystem::path packageRoot;  // "NetDTXFiles"
        std::string packageFolder;          // P, relative to the root
        std::string password;               // never logged
        std::string progressPattern;        // the progress text, "{0}" standing for the entry's file name
        Limits limits = {};
    };

    // How a job ended; each kind is reported as its own Part says.
    enum class Outcome {
        Unpacked,        // the package folder is complete
        SaveFailed,      // the archive could not be saved (the message; errno in `error`)
        NoTarget,        // the package root is missing
        NotAnArchive,    // the first header cannot be read (no zip, or a damaged one)
        UnsafeEntry,     // an entry would land outside the package, or is a link
        FolderFailed,    // an entry's folder cannot be created
        EntryFailed,     // reading or writing an entry failed (a wrong password among them)
        HeaderFailed,    // a later entry cannot be read
        NothingInside,   // no file of the package folder in the archive
        TooManyEntries,  // more entries than the limit
        TooLarge,        // the declared sizes add up to more than the limit
        NoRoom,          // ... or to more than the free space (`error` is ENOSPC)
        AbsurdRatio,     // ... or to more than the archive could hold
        Overran,         // an entry's data runs past its declared size
        Cancelled,
    };

    struct Result {
        Outcome outcome = Outcome::Cancelled;
        std::string message;    // the reader's or the system's words
        std::string lastEntry;  // the name of the last entry handled
        int error = 0;          // errno of a failed write or save (ENOSPC: the disk is full)
    };

    using Done = std::function<void(Result)>;

    // `files` makes the writes, syncs and renames; it must outlive the unpacker.
    explicit PackageUnpacker(engine::IFileWrites& files = engine::SystemFileWrites()) : m_Files(files) {}
    // Cancels a running job and waits for its thread.
    ~PackageUnpacker();
    PackageUnpacker(const PackageUnpacker&) = delete;
    PackageUnpacker& operator=(const PackageUnpacker&) = delete;

    // Starts the job on a new thread; `done` runs there at its end (not after a cancel).
    void Start(Job job, Done done);
    void Cancel();

    // The current entry's bytes written over its size, 0 to 1.
    float Progress() const { return m_Progress.load(); }
    std::string ProgressText() const;

    // The whole job on the calling thread (tests, the benchmark).
    Result Run(const Job& job);

    // A short name fixed for a package folder (16 hex digits), for what stands beside the package
    // folder while it is fetched and unpacked, so that a folder name of any valid length fits.
    static std::string ShortName(const std::string& packageFolder);

    // A decoded entry name made relative to the package root: separators made '/', nothing empty.
    // None for an absolute name, a drive letter, a ".." part, a NUL or a control character.
    static std::optional<std::string> SafeEntryPath(const std::string& name);

private:
    void SetText(std::string text);

    engine::IFileWrites& m_Files;
    std::thread m_Thread;
    std::atomic<bool> m_Cancel{false};
    std::atomic<float> m_Progress{0};
    mutable std::mutex m_TextLock;
    std::string m_Text;
};

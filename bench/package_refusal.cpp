// Refusing hostile song-package archives: for each archive that declares too much (too many entries,
// too large, an absurd ratio, more than the free space) and for an entry that inflates past its
// declared size, the unpacker's time until it gives up, the growth of the peak memory of a fresh
// process that does nothing else, and the bytes it left on the disk. The archives are made here with
// libzip, their declared sizes patched in the headers; the body is synced before the clock starts, so
// the time is the refusal's own. Prints one line per archive.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/io/FileSync.h"
#include "library/PackageUnpacker.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

struct Entry {
    std::string name;
    std::string data;
    uint32_t declared = 0;  // patched into the headers when not 0
};

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MakeZip(const fs::path& file, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return false;
    for (const Entry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        if (!src || zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) return false;
    }
    if (zip_close(z) != 0) return false;
    bool patch = false;
    for (const Entry& e : entries) patch = patch || e.declared != 0;
    if (!patch) return true;
    // The uncompressed size of each named entry in its local (offset 22) and central (24) header.
    std::string bytes = Read(file);
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                         << 8);
    };
    for (const Entry& e : entries) {
        if (e.declared == 0) continue;
        for (size_t i = 0; i + 46 <= bytes.size(); ++i) {
            if (bytes.compare(i, 4, "PK\x03\x04") == 0 && u16(i + 26) == e.name.size() &&
                bytes.compare(i + 30, e.name.size(), e.name) == 0) {
                std::memcpy(&bytes[i + 22], &e.declared, 4);
            } else if (bytes.compare(i, 4, "PK\x01\x02") == 0 && u16(i + 28) == e.name.size() &&
                       bytes.compare(i + 46, e.name.size(), e.name) == 0) {
                std::memcpy(&bytes[i + 24], &e.declared, 4);
            }
        }
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// A line of /proc/self/status in kB.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// The peak resident size starts again from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

uintmax_t BytesBelow(const fs::path& root) {
    uintmax_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        if (e.is_regular_file(ec)) total += e.file_size(ec);
    }
    return total;
}

const char* OutcomeName(PackageUnpacker::Outcome o) {
    using O = PackageUnpacker::Outcome;
    switch (o) {
        case O::Unpacked:
            return "unpacked";
        case O::TooManyEntries:
            return "too many entries";
        case O::TooLarge:
            return "too large";
        case O::NoRoom:
            return "no room";
        case O::AbsurdRatio:
            return "absurd ratio";
        case O::Overran:
            return "overran";
        case O::EntryFailed:
            return "entry failed";
        default:
            return "other";
    }
}

// One refusal in this process: the time in ms and the growth of the peak memory in KB on stdout.
int RefuseOne(const fs::path& root, bool unlimited) {
    PackageUnpacker::Job job{root / "P.zip.part", root / "P.zip", root, "P", "", "{0}"};
    if (unlimited) job.limits = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    if (engine::SyncFile(job.bodyFile) != 0) return 1;
    PackageUnpacker unpacker;
    ResetPeak();
    const long base = StatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const auto result = unpacker.Run(job);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %ld %d\n", ms, StatusKb("VmHWM:") - base, static_cast<int>(result.outcome));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--refuse") == 0) return RefuseOne(argv[2], argv[3][0] == '1');
    const fs::path dir = fs::temp_directory_path() / ("chipfall-bench-refusal-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool unlimited = false;  // no cap on size or ratio, so that the free space decides
    };
    std::vector<Case> cases;
    {
        Case c{"100,000 tiny entries", {}};
        for (int i = 0; i < 100000; ++i) c.entries.push_back({"P/f" + std::to_string(i), "x"});
        cases.push_back(std::move(c));
    }
    {
        Case c{"6 MB declaring 5 GiB", {}};
        for (int i = 0; i < 5; ++i) {
            std::string noise(1200000, '\0');
            for (size_t k = 0; k < noise.size(); ++k)
                noise[k] = static_cast<char>((k * 2654435761u + i) >> 13);
            c.entries.push_back({"P/part" + std::to_string(i) + ".ogg", std::move(noise), 1u << 30});
        }
        cases.push_back(std::move(c));
    }
    cases.push_back({"64 MB of zeros (ratio)",
                     {{"P/a.dtx", "#TITLE a\n"}, {"P/zeros.ogg", std::string(64 << 20, '\0')}}});
    {
        Case c{"more than the free space", {}, true};
        const uint64_t count = fs::space(dir).available / (UINT32_MAX - 1) + 2;
        for (uint64_t i = 0; i < count; ++i)
            c.entries.push_back({"P/f" + std::to_string(i), "x", UINT32_MAX - 1});
        cases.push_back(std::move(c));
    }
    cases.push_back({"64 MB entry declared as 10 bytes",
                     {{"P/a.dtx", "#TITLE a\n"}, {"P/bgm.ogg", std::string(64 << 20, 'x'), 10}}});

    std::printf("%-34s %-18s %10s %10s %14s\n", "archive", "outcome", "ms", "peak +KB", "left on disk");
    for (const Case& c : cases) {
        const fs::path zip = dir / "source.zip";
        if (!MakeZip(zip, c.entries)) {
            std::fprintf(stderr, "cannot make %s\n", c.what);
            return 1;
        }
        std::vector<double> times;
        long peak = 0;
        uintmax_t left = 0;
        int outcome = -1;
        for (int run = 0; run < kRuns; ++run) {
            const fs::path root = dir / "root";
            fs::remove_all(root);
            fs::create_directories(root);
            fs::copy_file(zip, root / "P.zip.part");
            const std::string command = "'/proc/" + std::to_string(::getpid()) + "/exe' --refuse '" +
                                        root.string() + "' " + (c.unlimited ? "1" : "0");
            std::FILE* child = ::popen(command.c_str(), "r");
            double ms = 0;
            long kb = 0;
            if (!child || std::fscanf(child, "%lf %ld %d", &ms, &kb, &outcome) != 3) {
                std::fprintf(stderr, "the refusal of %s did not report\n", c.what);
                return 1;
            }
            ::pclose(child);
            times.push_back(ms);
            peak = std::max(peak, kb);
            left = std::max(left, BytesBelow(root));
        }
        std::sort(times.begin(), times.end());
        std::printf("%-34s %-18s %10.2f %10ld %14ju\n", c.what,
                    OutcomeName(static_cast<PackageUnpacker::Outcome>(outcome)), times[times.size() / 2],
                    peak, left);
    }
    fs::remove_all(dir);
    return 0;
}

// libzip behind the archive reader.
#include "engine/io/ZipArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>

namespace engine {

namespace {

zip_t* Z(void* p) { return static_cast<zip_t*>(p); }
zip_file_t* F(void* p) { return static_cast<zip_file_t*>(p); }

std::string ArchiveError(zip_t* archive) { return zip_strerror(archive); }

// Opening an archive and reading an entry's header turn DOS times into calendar times (mktime), and
// glibc reloads the time zone there under a lock of its own that the thread checker cannot see:
// archives on several threads take turns for those two calls.
std::mutex& TimeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::filesystem::path& file, const std::string& password,
                                             std::string& error) {
    int code = 0;
    std::unique_lock lock(TimeLock());
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    lock.unlock();
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = zip_error_strerror(&e);
        zip_error_fini(&e);
        return nullptr;
    }
    if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
        error = ArchiveError(archive);
        zip_discard(archive);
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

std::optional<uint64_t> ZipArchive::DeclaredCount(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    // The end record is the last 22 bytes but for a comment of up to 65535, and a 64-bit archive
    // puts a 20-byte locator before it.
    const uint64_t tail = std::min<uint64_t>(size, 22 + 65535 + 20);
    std::string bytes(tail, '\0');
    in.seekg(static_cast<std::streamoff>(size - tail));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(tail))) return std::nullopt;
    const auto le = [](const char* p, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
        return v;
    };
    for (size_t at = tail >= 22 ? tail - 22 : 0; tail >= 22; --at) {
        if (le(&bytes[at], 4) == 0x06054b50) {
            const uint64_t count = le(&bytes[at + 10], 2);
            if (count != 0xFFFF) return count;
            // The 64-bit record, named by the locator just before.
            if (at < 20 || le(&bytes[at - 20], 4) != 0x07064b50) return std::nullopt;
            const uint64_t record = le(&bytes[at - 12], 8);
            char zip64[40];
            in.clear();
            in.seekg(static_cast<std::streamoff>(record));
            if (record > size || !in.read(zip64, sizeof zip64) || le(zip64, 4) != 0x06064b50)
                return std::nullopt;
            return le(zip64 + 32, 8);
        }
        if (at == 0) break;
    }
    return std::nullopt;
}

ZipArchive::~ZipArchive() { zip_discard(Z(m_Archive)); }

uint64_t ZipArchive::Count() const {
    const zip_int64_t n = zip_get_num_entries(Z(m_Archive), 0);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

std::optional<ZipArchive::Entry> ZipArchive::Stat(uint64_t index, std::string& error) const {
    zip_t* archive = Z(m_Archive);
    std::lock_guard lock(TimeLock());
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    if (!raw || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
        error = ArchiveError(archive);
        return std::nullopt;
    }
    Entry entry;
    entry.rawName = raw;
    // Strict decoding leaves a name as stored only when the archive marks it as UTF-8; a name
    // without the mark would come back converted from the old DOS code page.
    const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    bool ascii = true;
    for (const char c : entry.rawName) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    entry.utf8 = !ascii && strict && entry.rawName == strict;
    entry.isDirectory =
        !entry.rawName.empty() && (entry.rawName.back() == '/' || entry.rawName.back() == '\\');
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    entry.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        entry.isLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    }
    return entry;
}

std::unique_ptr<ZipArchive::Reader> ZipArchive::OpenEntry(uint64_t index, std::string& error) const {
    zip_stat_t st;
    zip_stat_init(&st);
    std::unique_lock lock(TimeLock());
    const bool stated = zip_stat_index(Z(m_Archive), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
    lock.unlock();
    if (!stated) {
        error = ArchiveError(Z(m_Archive));
        return nullptr;
    }
    zip_file_t* file = zip_fopen_index(Z(m_Archive), index, 0);
    if (!file) {
        error = ArchiveError(Z(m_Archive));
        return nullptr;
    }
    return std::unique_ptr<Reader>(new Reader(file, st.size));
}

ZipArchive::Reader::~Reader() { zip_fclose(F(m_File)); }

int64_t ZipArchive::Reader::Read(void* buffer, uint64_t size) {
    if (size == 0) return 0;
    if (m_Left == 0) {
        // The declared end: one byte more would be data the header did not announce.
        char extra = 0;
        const zip_int64_t n = zip_fread(F(m_File), &extra, 1);
        if (n < 0) {
            m_Error = zip_file_strerror(F(m_File));
            return -1;
        }
        if (n == 0) return 0;
        m_Overran = true;
        m_Error = "the entry holds more data than its declared size";
        return -1;
    }
    const zip_int64_t n = zip_fread(F(m_File), buffer, std::min(size, m_Left));
    if (n < 0) {
        m_Error = zip_file_strerror(F(m_File));
        return n;
    }
    m_Left -= static_cast<uint64_t>(n);
    return n;
}

}  // namespace engine

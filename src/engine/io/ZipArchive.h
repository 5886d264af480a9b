// A zip archive opened for reading with libzip: its entries with their names as stored (the caller
// decodes them), what kind each is, and their data read in chunks, decrypted with the password.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class ZipArchive {
public:
    struct Entry {
        std::string rawName;       // the name's bytes as stored
        bool utf8 = false;         // the archive marks the name as UTF-8
        bool isDirectory = false;  // the name ends with a separator
        bool isLink = false;       // a symbolic link (Unix attributes)
        uint64_t size = 0;         // uncompressed bytes, as declared
        uint64_t compressedSize = 0;
    };

    // One entry's data; reads come decrypted and inflated, and never past the declared size: data
    // that goes on beyond it is a failure (Overran()) before any byte past it is handed out.
    class Reader {
    public:
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // Up to `size` bytes into buffer: the count, 0 at the end, -1 on failure (Error()).
        int64_t Read(void* buffer, uint64_t size);
        const std::string& Error() const { return m_Error; }
        bool Overran() const { return m_Overran; }

    private:
        friend class ZipArchive;
        Reader(void* file, uint64_t declared) : m_File(file), m_Left(declared) {}
        void* m_File;
        uint64_t m_Left;  // declared bytes not yet handed out
        bool m_Overran = false;
        std::string m_Error;
    };

    // None, with the reason, when the file is no zip archive or is damaged (a truncated archive
    // has no directory). An empty password reads unencrypted entries only.
    static std::unique_ptr<ZipArchive> Open(const std::filesystem::path& file, const std::string& password,
                                            std::string& error);
    // The number of entries the archive's end record declares, read without the directory (whose
    // size grows with that number); none when the file has no such record.
    static std::optional<uint64_t> DeclaredCount(const std::filesystem::path& file);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    uint64_t Count() const;
    std::optional<Entry> Stat(uint64_t index, std::string& error) const;
    // None, with the reason (a wrong password among them), when the entry cannot be read.
    std::unique_ptr<Reader> OpenEntry(uint64_t index, std::string& error) const;

private:
    explicit ZipArchive(void* archive) : m_Archive(archive) {}
    void* m_Archive;
};

}  // namespace engine

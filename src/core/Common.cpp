// Reading the text and bytes of outside files, and the small text helpers built on them (digests,
// base-36 names of hit effects, colours from settings text).
#include "core/Common.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/AppConst.h"
#include "engine/Log.h"

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : m_Fd(fd) {}
    ~FileHandle() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string Common::LoadTextFile(const std::filesystem::path& filePath) {
    const auto bytes = ReadAllBytes(filePath);
    if (!bytes) return {};
    return AppConst::ConvertToUTF8(*bytes);
}

std::optional<std::vector<uint8_t>> Common::ReadAllBytes(const std::filesystem::path& path) {
    return ReadFileBytes(path, std::numeric_limits<size_t>::max()).bytes;
}

Common::FileBytes Common::ReadFileBytes(const std::filesystem::path& path, size_t maxBytes) {
    // Non-blocking open so that a FIFO or device in place of a chart cannot stall the reader; the
    // type is checked on the opened file itself, not on the name.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return {};
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};

    // The size is only a first guess: the file may grow or shrink while it is read. One byte past
    // the limit tells a file of exactly the limit from a larger one.
    const size_t limit = maxBytes == std::numeric_limits<size_t>::max() ? maxBytes : maxBytes + 1;
    const size_t guess = static_cast<size_t>(std::max<off_t>(info.st_size, 0));
    std::vector<uint8_t> bytes(std::min(guess, limit - 1) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(bytes.size() > limit / 2 ? limit : bytes.size() * 2);
        }
        const ssize_t n = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        got += static_cast<size_t>(n);
    }
    FileBytes result;
    result.tooLarge = got > maxBytes;
    bytes.resize(std::min(got, maxBytes));
    result.bytes = std::move(bytes);
    return result;
}

std::string Common::GetMD5(std::span<const uint8_t> buff) {
    static constexpr uint8_t kNoBytes = 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const void* data = buff.empty() ? &kNoBytes : buff.data();
    if (EVP_Digest(data, buff.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        engine::Log::Error("MD5 digest unavailable");
        return {};
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

std::string Common::ToZZ(int n) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (n < 0 || n > 36 * 36 - 1) return "!!";
    return {kDigits[n / 36], kDigits[n % 36]};
}

engine::Color Common::HexToColor(std::string_view hex) {
    if (hex.size() < 8) throw std::invalid_argument("colour text shorter than RRGGBBAA");
    float components[4];
    for (int i = 0; i < 4; ++i) {
        const int high = HexDigit(hex[i * 2]);
        const int low = HexDigit(hex[i * 2 + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("colour text is not hexadecimal");
        components[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return {components[0], components[1], components[2], components[3]};
}

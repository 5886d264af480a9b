// Decoding a sound file held in memory through libsndfile's virtual I/O.
#include "engine/audio/Decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine {
namespace {

constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;       // a sound file of 1 GiB is not a sound
constexpr std::int64_t kMaxDecodedSamples = std::int64_t{1} << 28;  // 1 GiB of floats
constexpr int kWideChunk = 1024;

sf_count_t IoLength(void* user) {
    return static_cast<sf_count_t>(static_cast<DecoderMemory*>(user)->bytes->size());
}

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    auto* mem = static_cast<DecoderMemory*>(user);
    const auto size = static_cast<sf_count_t>(mem->bytes->size());
    sf_count_t next = offset;
    if (whence == SEEK_CUR) next = mem->position + offset;
    if (whence == SEEK_END) next = size + offset;
    if (next < 0) return -1;
    mem->position = next;
    return next;
}

sf_count_t IoRead(void* out, sf_count_t count, void* user) {
    auto* mem = static_cast<DecoderMemory*>(user);
    const auto size = static_cast<sf_count_t>(mem->bytes->size());
    const sf_count_t left = size - mem->position;
    if (left <= 0 || count <= 0) return 0;
    const sf_count_t n = std::min(count, left);
    std::memcpy(out, mem->bytes->data() + mem->position, static_cast<size_t>(n));
    mem->position += n;
    return n;
}

sf_count_t IoWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t IoTell(void* user) { return static_cast<DecoderMemory*>(user)->position; }

AudioResult OpenError(int error) {
    switch (error) {
        case SF_ERR_UNRECOGNISED_FORMAT:
        case SF_ERR_UNSUPPORTED_ENCODING:
            return AudioResult::ERR_FORMAT;
        default:
            return AudioResult::ERR_FILE_BAD;
    }
}

}  // namespace

Decoder::FileResult Decoder::ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return {AudioResult::ERR_FILE_NOTFOUND, nullptr};
    if (!std::filesystem::is_regular_file(status)) return {AudioResult::ERR_FILE_BAD, nullptr};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {AudioResult::ERR_FILE_BAD, nullptr};
    if (static_cast<std::int64_t>(size) > kMaxFileBytes) return {AudioResult::ERR_MEMORY, nullptr};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {AudioResult::ERR_FILE_BAD, nullptr};
    try {
        auto bytes = std::make_shared<std::vector<unsigned char>>(size);
        in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
        if (static_cast<std::uintmax_t>(in.gcount()) != size) return {AudioResult::ERR_FILE_BAD, nullptr};
        return {AudioResult::OK, std::move(bytes)};
    } catch (const std::bad_alloc&) {
        return {AudioResult::ERR_MEMORY, nullptr};
    }
}

Decoder::OpenResult Decoder::Open(Bytes bytes, bool exactLength) {
    if (!bytes || bytes->empty()) return {AudioResult::ERR_FORMAT, nullptr};
    std::unique_ptr<Decoder> decoder(new Decoder());
    decoder->m_Memory.bytes = std::move(bytes);
    // libsndfile keeps the callbacks' user pointer: the memory lives inside the decoder.
    SF_VIRTUAL_IO io{&IoLength, &IoSeek, &IoRead, &IoWrite, &IoTell};
    SF_INFO info{};
    SNDFILE* file = nullptr;
    int openError = 0;
    {
        // libsndfile keeps its open error and header log in globals that every open writes: one open
        // at a time. The audio thread never opens, so this lock never holds it up.
        static std::mutex openMutex;
        std::lock_guard lock(openMutex);
#if defined(__SANITIZE_ADDRESS__)
        // libsndfile 1.2.0 leaks the Vorbis set-up of an ogg whose headers are cut short, and gives
        // us nothing to free it with; keep that known leak out of the leak checker's report.
        __lsan::ScopedDisabler knownLibraryLeak;
#endif
        file = sf_open_virtual(&io, SFM_READ, &info, &decoder->m_Memory);
        if (!file) openError = sf_error(nullptr);
    }
    if (!file) return {OpenError(openError), nullptr};
    decoder->m_File = file;
    if (info.channels <= 0 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 768000) {
        return {AudioResult::ERR_FORMAT, nullptr};
    }
    decoder->m_FileChannels = info.channels;
    decoder->m_Channels = std::min(info.channels, 2);
    decoder->m_SampleRate = info.samplerate;
    if (info.channels > 2) decoder->m_Wide.resize(static_cast<size_t>(kWideChunk) * info.channels);
    const bool headerTrusted = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info.frames >= 0 &&
                               info.frames < std::numeric_limits<sf_count_t>::max() / 2;
    decoder->m_Frames = headerTrusted ? info.frames : -1;
    if (exactLength && !headerTrusted) {
        decoder->m_Frames = decoder->CountByDecoding();
        if (!decoder->Seek(0)) return {AudioResult::ERR_FILE_BAD, nullptr};
    }
    return {AudioResult::OK, std::move(decoder)};
}

Decoder::~Decoder() {
    if (m_File) sf_close(static_cast<SNDFILE*>(m_File));
}

int Decoder::Read(float* out, int frames) {
    if (!m_File || frames <= 0) return 0;
    auto* file = static_cast<SNDFILE*>(m_File);
    if (m_FileChannels <= 2) {
        // Some codecs hand out less than asked before the end; only a read of nothing is the end.
        int done = 0;
        while (done < frames) {
            const sf_count_t got =
                sf_readf_float(file, out + static_cast<std::ptrdiff_t>(done) * m_FileChannels, frames - done);
            if (got <= 0) break;
            done += static_cast<int>(got);
        }
        m_Position += done;
        return done;
    }
    int done = 0;
    while (done < frames) {
        const int want = std::min(kWideChunk, frames - done);
        const int got = static_cast<int>(std::max<sf_count_t>(0, sf_readf_float(file, m_Wide.data(), want)));
        for (int i = 0; i < got; ++i) {
            out[2 * (done + i)] = m_Wide[static_cast<size_t>(i) * m_FileChannels];
            out[2 * (done + i) + 1] = m_Wide[static_cast<size_t>(i) * m_FileChannels + 1];
        }
        done += got;
        if (got <= 0) break;
    }
    m_Position += done;
    return done;
}

bool Decoder::Seek(std::int64_t frame) {
    if (!m_File || frame < 0) return false;
    if (sf_seek(static_cast<SNDFILE*>(m_File), frame, SEEK_SET) != frame) return false;
    m_Position = frame;
    return true;
}

std::vector<float> Decoder::ReadAll() {
    std::vector<float> pcm;
    if (m_Frames > 0)
        pcm.reserve(static_cast<size_t>(std::min<std::int64_t>(m_Frames, 1 << 22)) * m_Channels);
    constexpr int kChunk = 4096;
    std::vector<float> chunk(static_cast<size_t>(kChunk) * m_Channels);
    for (;;) {
        const int got = Read(chunk.data(), kChunk);
        if (got <= 0) break;
        if (static_cast<std::int64_t>(pcm.size()) + got * m_Channels > kMaxDecodedSamples)
            throw std::bad_alloc();
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got) * m_Channels);
    }
    return pcm;
}

std::int64_t Decoder::CountByDecoding() {
    constexpr int kChunk = 4096;
    std::vector<float> chunk(static_cast<size_t>(kChunk) * m_Channels);
    std::int64_t total = 0;
    for (;;) {
        const int got = Read(chunk.data(), kChunk);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

}  // namespace engine

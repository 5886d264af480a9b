// libsndfile on a file held in memory.
#include "engine/audio/SndfileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <limits>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define CHIPFALL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHIPFALL_LEAK_CHECKED 1
#endif
#endif
#if defined(CHIPFALL_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine {
namespace {

constexpr int kWideChunk = 1024;

sf_count_t IoLength(void* user) { return static_cast<DecoderMemory*>(user)->Size(); }

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    return static_cast<DecoderMemory*>(user)->Seek(offset, whence);
}

sf_count_t IoRead(void* out, sf_count_t count, void* user) {
    return static_cast<DecoderMemory*>(user)->Read(out, count);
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

Decoder::OpenResult SndfileDecoder::Open(Bytes bytes, const std::string& name) {
    std::unique_ptr<SndfileDecoder> decoder(new SndfileDecoder());
    decoder->m_Name = name;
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
#if defined(CHIPFALL_LEAK_CHECKED)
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
    decoder->m_Mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (info.channels > 2) decoder->m_Wide.resize(static_cast<size_t>(kWideChunk) * info.channels);
    const bool known =
        !decoder->m_Mpeg && info.frames >= 0 && info.frames < std::numeric_limits<sf_count_t>::max() / 2;
    decoder->m_Frames = known ? info.frames : -1;
    return {AudioResult::OK, std::move(decoder)};
}

SndfileDecoder::~SndfileDecoder() {
    if (m_File) sf_close(static_cast<SNDFILE*>(m_File));
}

int SndfileDecoder::ReadFrames(float* out, int frames) {
    auto* file = static_cast<SNDFILE*>(m_File);
    if (m_FileChannels <= 2)
        return static_cast<int>(std::max<sf_count_t>(0, sf_readf_float(file, out, frames)));
    const int want = std::min(kWideChunk, frames);
    const int got = static_cast<int>(std::max<sf_count_t>(0, sf_readf_float(file, m_Wide.data(), want)));
    FoldToStereo(m_Wide.data(), m_FileChannels, got, out);
    return got;
}

bool SndfileDecoder::SeekFrame(std::int64_t frame) {
    return sf_seek(static_cast<SNDFILE*>(m_File), frame, SEEK_SET) == frame;
}

}  // namespace engine

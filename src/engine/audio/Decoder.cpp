// Reading sound files into memory, choosing the decoding library by the bytes, and what every
// decoder shares: reading, seeking, decoding all, counting, and reporting damage once.
#include "engine/audio/Decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "engine/Log.h"
#include "engine/audio/Mpg123Decoder.h"
#include "engine/audio/SndfileDecoder.h"
#include "engine/audio/VorbisDecoder.h"
#include "engine/text/TextFormat.h"

namespace engine {
namespace {

// Loads a sound file into shared bytes, picks a decoder by the leading bytes rather than the file
// name, and gives all decoders one way to read, seek and measure. ReadFile supplies the bytes,
// Open tries the libraries in order, and the codecs reach those bytes through DecoderMemory's
// file-like cursor. Read and Seek wrap the codec's ReadFrames and SeekFrame and keep m_Position in
// step; ReadAll and CountByDecoding are built on Read. A negative m_Frames means that the length
// is unknown.
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;       // a sound file of 1 GiB is not a sound
// Counts single samples over all channels: in stereo at 48000 Hz it is 134217728 frames, about 46
// minutes.
constexpr std::int64_t kMaxDecodedSamples = std::int64_t{1} << 28;  // 1 GiB of floats

bool StartsWith(const std::vector<unsigned char>& bytes, const char* magic) {
    const size_t n = std::strlen(magic);
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

// An ID3v2 tag, or an MPEG audio frame header at the very start.
bool LooksLikeMp3(const std::vector<unsigned char>& bytes) {
    if (StartsWith(bytes, "ID3")) return true;
    if (bytes.size() < 4) return false;
    const unsigned b1 = bytes[1];
    const unsigned b2 = bytes[2];
    const bool sync = bytes[0] == 0xFF && (b1 & 0xE0) == 0xE0;
    const bool version = ((b1 >> 3) & 0x3) != 0x1;  // not the reserved version
    const bool layer = ((b1 >> 1) & 0x3) != 0x0;    // not the reserved layer
    const bool bitrate = ((b2 >> 4) & 0xF) != 0xF;  // not the bad bitrate
    const bool rate = ((b2 >> 2) & 0x3) != 0x3;     // not the reserved rate
    return sync && version && layer && bitrate && rate;
}

}  // namespace

std::int64_t DecoderMemory::Read(void* out, std::int64_t count) {
    // Seek may leave the position past the end, which makes this negative; that reads as the end.
    // With 100 bytes and position 90, asking for 20 gives 10, and the next read gives 0.
    const std::int64_t left = Size() - position;
    if (left <= 0 || count <= 0) return 0;
    const std::int64_t n = std::min(count, left);
    std::memcpy(out, bytes->data() + position, static_cast<size_t>(n));
    position += n;
    return n;
}

std::int64_t DecoderMemory::Seek(std::int64_t offset, int whence) {
    // Any whence other than SEEK_CUR and SEEK_END counts from the start. With 100 bytes, SEEK_END
    // and -10 lead to 90.
    std::int64_t next = offset;
    if (whence == SEEK_CUR) next = position + offset;
    if (whence == SEEK_END) next = Size() + offset;
    // A refused seek leaves the position as it was.
    if (next < 0) return -1;
    position = next;
    return next;
}

Decoder::FileResult Decoder::ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return {AudioResult::ERR_FILE_NOTFOUND, nullptr};
    if (!std::filesystem::is_regular_file(status)) return {AudioResult::ERR_FILE_BAD, nullptr};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {AudioResult::ERR_FILE_BAD, nullptr};
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::int64_t>(size) > kMaxFileBytes) return {AudioResult::ERR_MEMORY, nullptr};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {AudioResult::ERR_FILE_BAD, nullptr};
    try {
        auto bytes = std::make_shared<std::vector<unsigned char>>(size);
        in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
        // A file that shrank after its size was taken comes up short here and is refused. An empty
        // file passes with no bytes, and Open turns it down.
        if (static_cast<std::uintmax_t>(in.gcount()) != size) return {AudioResult::ERR_FILE_BAD, nullptr};
        return {AudioResult::OK, std::move(bytes)};
    } catch (const std::bad_alloc&) {
        return {AudioResult::ERR_MEMORY, nullptr};
    }
}

Decoder::OpenResult Decoder::Open(Bytes bytes, bool exactLength, const std::string& name) {
    if (!bytes || bytes->empty()) return {AudioResult::ERR_FORMAT, nullptr};
    OpenResult opened;
    if (StartsWith(*bytes, "OggS")) {
        // Vorbis plays what it can of a damaged file; other codecs in Ogg go to libsndfile.
        opened = VorbisDecoder::Open(bytes, name);
        // Only ERR_FORMAT leads to the second library; any other error from the Vorbis decoder
        // stands.
        if (opened.result == AudioResult::ERR_FORMAT) opened = SndfileDecoder::Open(bytes, name);
    } else if (LooksLikeMp3(*bytes)) {
        opened = Mpg123Decoder::Open(bytes, name);
    } else {
        opened = SndfileDecoder::Open(bytes, name);
        // libsndfile knows MP3 too, but not its encoder delay: hand it over.
        if (opened.result == AudioResult::OK && static_cast<SndfileDecoder&>(*opened.decoder).IsMpeg()) {
            opened = Mpg123Decoder::Open(bytes, name);
        }
    }
    if (opened.result != AudioResult::OK) return opened;
    // Counting decodes the whole sound once, so it is done only when the caller needs the length
    // and the codec didn't give it.
    if (exactLength && opened.decoder->m_Frames < 0 && !opened.decoder->CountByDecoding()) {
        return {AudioResult::ERR_FILE_BAD, nullptr};
    }
    return opened;
}

// out must have room for frames times m_Channels floats. If a stereo request for 1000 frames first
// yields 600, the next pass asks for 400 and writes from float 1200 on.
int Decoder::Read(float* out, int frames) {
    if (frames <= 0) return 0;
    int done = 0;
    // Some codecs hand out less than asked before the end; only a read of nothing is the end.
    while (done < frames) {
        const int got = ReadFrames(out + static_cast<std::ptrdiff_t>(done) * m_Channels, frames - done);
        if (got <= 0) break;
        done += got;
    }
    m_Position += done;
    return done;
}

bool Decoder::Seek(std::int64_t frame) {
    if (frame < 0) return false;
    // Seeking exactly to the end is allowed. With an unknown length, SeekFrame alone decides.
    if (m_Frames >= 0 && frame > m_Frames) return false;
    if (!SeekFrame(frame)) return false;
    m_Position = frame;
    return true;
}

// Decodes from the current position to the end, so a decoder already read from gives only the
// rest. Throws std::bad_alloc beyond kMaxDecodedSamples, which callers must be ready for.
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

// Counts from the current position, so it must run before anything else has been read, as in Open.
// Chunks of 4096, 4096 and 1808 frames give 10000.
bool Decoder::CountByDecoding() {
    constexpr int kChunk = 4096;
    std::vector<float> chunk(static_cast<size_t>(kChunk) * m_Channels);
    std::int64_t total = 0;
    for (;;) {
        const int got = Read(chunk.data(), kChunk);
        if (got <= 0) break;
        total += got;
    }
    // If the rewind fails, m_Frames stays unknown and the decoder is left at its end, so Open
    // discards it.
    if (!SeekFrame(0)) return false;
    m_Position = 0;
    m_Frames = total;
    return true;
}

void Decoder::ReportDamage(const std::string& what) {
    // One warning per decoder: damage may be met again with every read or loop, and would
    // otherwise fill the log.
    if (m_DamageReported) return;
    m_DamageReported = true;
    Log::Warning(FormatText("Audio: {0} is damaged ({1}); playing what decodes", m_Name, what));
}

// Takes the first two channels of each frame and drops the rest without mixing them in, so
// channels must be at least 2. With 6 channels, frame 1 copies in[6] and in[7] to out[2] and
// out[3].
void FoldToStereo(const float* in, int channels, int frames, float* out) {
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = in[static_cast<std::ptrdiff_t>(i) * channels];
        out[2 * i + 1] = in[static_cast<std::ptrdiff_t>(i) * channels + 1];
    }
}

}  // namespace engine

// libmpg123 on a file held in memory, with gapless decoding.
#include "engine/audio/Mpg123Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

// Decodes an MP3 held in memory to interleaved floats at the file's own rate, mono or stereo. Open
// gives libmpg123 two callbacks onto the decoder's memory, scans the file, fixes the output format
// and works out how many leading frames to skip. ReadFrames and SeekFrame then work on that one
// handle. The skip is added in SeekFrame, so frame 0 is the first frame kept.
constexpr int kBufferFrames = 1152 * 2;

mpg123_handle* Handle(void* p) { return static_cast<mpg123_handle*>(p); }

mpg123_ssize_t IoRead(void* user, void* out, size_t count) {
    return static_cast<mpg123_ssize_t>(
        static_cast<DecoderMemory*>(user)->Read(out, static_cast<std::int64_t>(count)));
}

off_t IoSeek(void* user, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<DecoderMemory*>(user)->Seek(offset, whence));
}

}  // namespace

Decoder::OpenResult Mpg123Decoder::Open(Bytes bytes, const std::string& name) {
    static std::once_flag initialised;
    // The library is set up before the first handle is made, and once even if several threads open
    // files together.
    std::call_once(initialised, [] { mpg123_init(); });
    std::unique_ptr<Mpg123Decoder> decoder(new Mpg123Decoder());
    decoder->m_Name = name;
    decoder->m_Memory.bytes = std::move(bytes);
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh) return {AudioResult::ERR_MEMORY, nullptr};
    // Stored at once, so that the destructor closes and deletes the handle on every early return
    // below.
    decoder->m_Handle = mh;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(mh, &IoRead, &IoSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &decoder->m_Memory) != MPG123_OK) {
        return {AudioResult::ERR_FORMAT, nullptr};
    }
    // A full scan gives the exact length and a seek index, and reads the Info frame if there is one.
    if (mpg123_scan(mh) != MPG123_OK) return {AudioResult::ERR_FORMAT, nullptr};
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2 ||
        rate < 1000 || encoding != MPG123_ENC_FLOAT_32) {
        return {AudioResult::ERR_FORMAT, nullptr};
    }
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32);  // the format stays fixed from here on
    decoder->m_FileChannels = channels;
    decoder->m_Channels = channels;
    decoder->m_SampleRate = static_cast<int>(rate);
    decoder->m_Buffer.resize(static_cast<size_t>(kBufferFrames) * channels);
    long encoderDelay = -1;
    mpg123_getstate(mh, MPG123_ENC_DELAY, &encoderDelay, nullptr);
    // Below zero, no encoder delay is known and the start is trimmed here: with a decoder delay of
    // 529, m_Skip is 576 + 529 = 1105 frames. Otherwise m_Skip stays 0.
    if (encoderDelay < 0) {
        long decoderDelay = -1;
        mpg123_getstate(mh, MPG123_DEC_DELAY, &decoderDelay, nullptr);
        decoder->m_Skip = kAssumedEncoderDelay + static_cast<int>(std::max(decoderDelay, 0L));
    }
    const off_t length = mpg123_length(mh);
    if (length <= 0) return {AudioResult::ERR_FILE_BAD, nullptr};
    decoder->m_Frames = std::max<std::int64_t>(0, static_cast<std::int64_t>(length) - decoder->m_Skip);
    // A file no longer than its skip has nothing to play and is refused; the seek puts the first
    // read at m_Skip.
    if (decoder->m_Frames == 0 || !decoder->SeekFrame(0)) return {AudioResult::ERR_FILE_BAD, nullptr};
    return {AudioResult::OK, std::move(decoder)};
}

Mpg123Decoder::~Mpg123Decoder() {
    if (m_Handle) {
        mpg123_close(Handle(m_Handle));
        mpg123_delete(Handle(m_Handle));
    }
}

// Gives at most kBufferFrames (2304) frames a call, however many are asked for. Damage is
// reported, but the frames decoded before it are still handed out.
int Mpg123Decoder::ReadFrames(float* out, int frames) {
    const int want = std::min(frames, kBufferFrames);
    size_t done = 0;
    int result = MPG123_NEW_FORMAT;
    // The first read after opening or seeking may only announce the (fixed) format.
    for (int tries = 0; result == MPG123_NEW_FORMAT && done == 0 && tries < 4; ++tries) {
        result = mpg123_read(Handle(m_Handle), reinterpret_cast<unsigned char*>(m_Buffer.data()),
                             static_cast<size_t>(want) * m_FileChannels * sizeof(float), &done);
    }
    if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT) {
        ReportDamage(mpg123_plain_strerror(result));
    }
    // libmpg123 counts bytes: 18432 bytes of stereo float are 18432 / (4 * 2) = 2304 frames.
    const int got = static_cast<int>(done / (sizeof(float) * static_cast<size_t>(m_FileChannels)));
    std::copy(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(got) * m_FileChannels, out);
    return got;
}

bool Mpg123Decoder::SeekFrame(std::int64_t frame) {
    const auto target = static_cast<off_t>(frame + m_Skip);
    return mpg123_seek(Handle(m_Handle), target, SEEK_SET) == target;
}

}  // namespace engine

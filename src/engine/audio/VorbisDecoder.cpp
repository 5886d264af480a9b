// libvorbisfile on a file held in memory.
#include "engine/audio/VorbisDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {

// A gap longer than this is not a lost page but a broken time stamp: nothing is filled in.
constexpr std::int64_t kMaxGapSeconds = 10;

size_t IoRead(void* out, size_t size, size_t count, void* user) {
    if (size == 0) return 0;
    const auto n = static_cast<DecoderMemory*>(user)->Read(out, static_cast<std::int64_t>(size * count));
    return static_cast<size_t>(n) / size;
}

int IoSeek(void* user, ogg_int64_t offset, int whence) {
    return static_cast<DecoderMemory*>(user)->Seek(offset, whence) < 0 ? -1 : 0;
}

int IoClose(void*) { return 0; }

long IoTell(void* user) { return static_cast<long>(static_cast<DecoderMemory*>(user)->position); }

}  // namespace

struct VorbisDecoder::File {
    OggVorbis_File vf{};
};

VorbisDecoder::VorbisDecoder() : m_File(std::make_unique<File>()) {}

VorbisDecoder::~VorbisDecoder() { Close(); }

void VorbisDecoder::Close() {
    if (m_Open) ov_clear(&m_File->vf);
    m_Open = false;
}

bool VorbisDecoder::OpenFile(bool seekable) {
    Close();
    m_Memory.position = 0;
    const ov_callbacks callbacks{&IoRead, seekable ? &IoSeek : nullptr, &IoClose,
                                 seekable ? &IoTell : nullptr};
    // On failure vorbisfile clears the file itself.
    if (ov_open_callbacks(&m_Memory, &m_File->vf, nullptr, 0, callbacks) != 0) return false;
    m_Open = true;
    m_Seekable = seekable && ov_seekable(&m_File->vf) != 0;
    return true;
}

Decoder::OpenResult VorbisDecoder::Open(Bytes bytes, const std::string& name) {
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder());
    decoder->m_Name = name;
    decoder->m_Memory.bytes = std::move(bytes);
    const int tested = ov_test_callbacks(&decoder->m_Memory, &decoder->m_File->vf, nullptr, 0,
                                         {&IoRead, nullptr, &IoClose, nullptr});
    // Another codec in Ogg is a format for another library; Vorbis whose headers do not read is bad.
    if (tested == OV_ENOTVORBIS) return {AudioResult::ERR_FORMAT, nullptr};
    if (tested != 0) return {AudioResult::ERR_FILE_BAD, nullptr};
    ov_clear(&decoder->m_File->vf);
    // Damage that keeps the file from being scanned to its end still leaves it playable from the top.
    const bool scanned = decoder->OpenFile(true) && decoder->ScanLooksWhole();
    if (!scanned && !decoder->OpenFile(false)) return {AudioResult::ERR_FILE_BAD, nullptr};
    const vorbis_info* info = ov_info(&decoder->m_File->vf, -1);
    if (!info || info->channels < 1 || info->channels > 64 || info->rate < 1000 || info->rate > 768000) {
        return {AudioResult::ERR_FORMAT, nullptr};
    }
    decoder->m_FileChannels = info->channels;
    decoder->m_Channels = std::min(info->channels, 2);
    decoder->m_SampleRate = static_cast<int>(info->rate);
    if (!scanned) {
        if (!decoder->DecodeWhole()) return {AudioResult::ERR_FILE_BAD, nullptr};
        return {AudioResult::OK, std::move(decoder)};
    }
    const ogg_int64_t total = ov_pcm_total(&decoder->m_File->vf, -1);
    if (total > 0) decoder->m_Frames = total;
    return {AudioResult::OK, std::move(decoder)};
}

std::int64_t VorbisDecoder::LastGranule() const {
    // The last page of the file carries the time of its last frame.
    const auto& bytes = *m_Memory.bytes;
    for (size_t at = bytes.size() >= 27 ? bytes.size() - 27 : 0; at-- > 0;) {
        if (bytes[at] == 'O' && bytes[at + 1] == 'g' && bytes[at + 2] == 'g' && bytes[at + 3] == 'S' &&
            bytes[at + 4] == 0) {
            std::uint64_t granule = 0;
            for (int i = 7; i >= 0; --i) granule = granule << 8 | bytes[at + 6 + static_cast<size_t>(i)];
            return static_cast<std::int64_t>(granule);
        }
    }
    return -1;
}

bool VorbisDecoder::ScanLooksWhole() {
    if (!m_Seekable) return false;
    // A scan thrown off by damage ends somewhere before the last page's time.
    const std::int64_t last = LastGranule();
    if (last <= 0 || ov_pcm_total(&m_File->vf, -1) != last) return false;
    // And the start must read.
    float** pcm = nullptr;
    int section = 0;
    const long got = ov_read_float(&m_File->vf, &pcm, 1, &section);
    return got > 0 && ov_pcm_seek(&m_File->vf, 0) == 0;
}

bool VorbisDecoder::DecodeWhole() {
    ReportDamage("it cannot be searched");
    m_Cursor = 0;
    std::vector<float> chunk(4096 * static_cast<size_t>(m_Channels));
    for (;;) {
        const int got = ReadFrames(chunk.data(), 4096);
        if (got <= 0) break;
        m_Pcm.insert(m_Pcm.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(got) * m_Channels);
    }
    Close();
    // What was lost at the end is silence up to the time the last page gives, when it is believable.
    const std::int64_t decoded = static_cast<std::int64_t>(m_Pcm.size()) / m_Channels;
    const std::int64_t last = LastGranule();
    if (last > decoded && last - decoded <= kMaxGapSeconds * m_SampleRate) {
        m_Pcm.resize(static_cast<size_t>(last) * m_Channels, 0.0f);
    }
    m_Whole = true;
    m_Frames = static_cast<std::int64_t>(m_Pcm.size()) / m_Channels;
    m_Cursor = 0;
    return m_Frames > 0;
}

int VorbisDecoder::ReadFrames(float* out, int frames) {
    if (m_Whole) {
        const auto n = static_cast<int>(std::clamp<std::int64_t>(m_Frames - m_Cursor, 0, frames));
        std::copy_n(m_Pcm.begin() + static_cast<std::ptrdiff_t>(m_Cursor * m_Channels), n * m_Channels, out);
        m_Cursor += n;
        return n;
    }
    if (!m_Open) return 0;
    int done = 0;
    while (done < frames) {
        if (m_Silence > 0) {
            const int n = static_cast<int>(std::min<std::int64_t>(m_Silence, frames - done));
            std::fill(out + static_cast<std::ptrdiff_t>(done) * m_Channels,
                      out + static_cast<std::ptrdiff_t>(done + n) * m_Channels, 0.0f);
            m_Silence -= n;
            done += n;
            continue;
        }
        const std::size_t heldFrames = m_Held.size() / static_cast<size_t>(m_Channels);
        if (m_HeldAt < heldFrames) {
            const int n = static_cast<int>(std::min<std::size_t>(heldFrames - m_HeldAt, frames - done));
            std::copy_n(m_Held.begin() + static_cast<std::ptrdiff_t>(m_HeldAt * m_Channels), n * m_Channels,
                        out + static_cast<std::ptrdiff_t>(done) * m_Channels);
            m_HeldAt += static_cast<size_t>(n);
            done += n;
            continue;
        }
        if (done > 0) break;  // hand out what there is before decoding further
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&m_File->vf, &pcm, frames - done, &section);
        if (got == OV_HOLE) {
            ReportDamage("a stretch of it is lost");
            continue;
        }
        if (got <= 0) {
            if (got < 0) ReportDamage("it breaks off");
            break;
        }
        // What the page's time stamp says comes next, against what was handed out.
        const ogg_int64_t next = ov_pcm_tell(&m_File->vf);
        const std::int64_t gap = next >= 0 ? next - (m_Cursor + got) : 0;
        if (gap > 0 && gap <= kMaxGapSeconds * m_SampleRate) m_Silence = gap;
        m_Cursor += got + std::max<std::int64_t>(m_Silence, 0);
        m_Held.resize(static_cast<size_t>(got) * m_Channels);
        for (long i = 0; i < got; ++i) {
            for (int c = 0; c < m_Channels; ++c) m_Held[static_cast<size_t>(i) * m_Channels + c] = pcm[c][i];
        }
        m_HeldAt = 0;
    }
    return done;
}

bool VorbisDecoder::SeekFrame(std::int64_t frame) {
    if (m_Whole) {
        m_Cursor = std::clamp<std::int64_t>(frame, 0, m_Frames);
        return true;
    }
    m_Silence = 0;
    m_Held.clear();
    m_HeldAt = 0;
    if (m_Seekable) {
        if (ov_pcm_seek(&m_File->vf, frame) != 0) return false;
        m_Cursor = frame;
        return true;
    }
    // A file that cannot seek is read again from the top.
    if (!OpenFile(false)) return false;
    m_Cursor = 0;
    std::vector<float> skip(4096 * static_cast<size_t>(m_Channels));
    for (std::int64_t left = frame; left > 0;) {
        const int got = ReadFrames(skip.data(), static_cast<int>(std::min<std::int64_t>(left, 4096)));
        if (got <= 0) return false;
        left -= got;
    }
    return true;
}

}  // namespace engine

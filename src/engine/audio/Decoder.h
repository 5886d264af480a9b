// Decodes one sound file held in memory, so that a stream decodes on its own thread without
// touching the disk. Open picks the library by what the bytes are: libvorbisfile for Ogg Vorbis,
// libmpg123 for MP3, libsndfile for the rest (wav, flac, ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioResult.h"

namespace engine {

// The bytes a decoder reads and its read position (the libraries' virtual file).
struct DecoderMemory {
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    std::int64_t position = 0;

    std::int64_t Size() const { return static_cast<std::int64_t>(bytes->size()); }
    // Reads up to count bytes; the bytes read.
    std::int64_t Read(void* out, std::int64_t count);
    // Moves like lseek (SEEK_SET, SEEK_CUR, SEEK_END); -1 for a position before the start.
    std::int64_t Seek(std::int64_t offset, int whence);
};

class Decoder {
public:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
    struct OpenResult {
        AudioResult result = AudioResult::ERR_FORMAT;
        std::unique_ptr<Decoder> decoder;
    };
    struct FileResult {
        AudioResult result = AudioResult::ERR_FILE_NOTFOUND;
        Bytes bytes;
    };

    // Reads a whole file into memory.
    static FileResult ReadFile(const std::filesystem::path& path);
    // With exactLength, a length the file does not state is counted by decoding. `name` is what the
    // log calls the sound when its data turn out to be damaged.
    static OpenResult Open(Bytes bytes, bool exactLength, const std::string& name = "memory");

    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int Channels() const { return m_Channels; }  // 1 or 2; more are folded to the first two
    int SampleRate() const { return m_SampleRate; }
    std::int64_t Frames() const { return m_Frames; }  // -1 when not known
    // True once every frame of a known length has been read.
    bool AtEnd() const { return m_Frames >= 0 && m_Position >= m_Frames; }
    std::int64_t Position() const { return m_Position; }
    // Reads up to `frames` frames (Channels() interleaved); fewer only at the end.
    int Read(float* out, int frames);
    bool Seek(std::int64_t frame);
    // Decodes everything from the current position, until the decoder gives no more.
    std::vector<float> ReadAll();

protected:
    Decoder() = default;
    // The backend's own read and seek, in frames of its channel count folded to Channels().
    virtual int ReadFrames(float* out, int frames) = 0;
    virtual bool SeekFrame(std::int64_t frame) = 0;
    // Counts the frames by decoding to the end, then goes back to the start.
    bool CountByDecoding();
    // Logs the first damage found in the data; later damage of the same sound stays quiet.
    void ReportDamage(const std::string& what);

    std::string m_Name;
    int m_Channels = 0;
    int m_SampleRate = 0;
    std::int64_t m_Frames = -1;
    std::int64_t m_Position = 0;  // next frame Read gives

private:
    bool m_DamageReported = false;
};

// Source frames of any channel count to at most two: the first two channels are kept.
void FoldToStereo(const float* in, int channels, int frames, float* out);

}  // namespace engine

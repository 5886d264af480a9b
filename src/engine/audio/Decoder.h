// Decodes one sound file held in memory with libsndfile (wav, ogg, flac, mp3, ...), so that a stream
// decodes while it plays without touching the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/audio/AudioResult.h"

namespace engine {

// The bytes a decoder reads and its read position (libsndfile's virtual file).
struct DecoderMemory {
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    std::int64_t position = 0;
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
    // With exactLength, formats whose header count cannot be trusted (MP3) are counted by decoding.
    static OpenResult Open(Bytes bytes, bool exactLength);

    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int Channels() const { return m_Channels; }  // 1 or 2; more are folded to the first two
    int SampleRate() const { return m_SampleRate; }
    std::int64_t Frames() const { return m_Frames; }  // -1 when not known
    // True once every frame of a known length has been read.
    bool AtEnd() const { return m_Frames >= 0 && m_Position >= m_Frames; }
    // Reads up to `frames` frames (Channels() interleaved); fewer only at the end or on broken data.
    int Read(float* out, int frames);
    bool Seek(std::int64_t frame);
    // Decodes everything from the current position, until the decoder gives no more.
    std::vector<float> ReadAll();

private:
    Decoder() = default;
    std::int64_t CountByDecoding();

    DecoderMemory m_Memory;
    void* m_File = nullptr;  // SNDFILE*
    int m_FileChannels = 0;
    int m_Channels = 0;
    int m_SampleRate = 0;
    std::int64_t m_Frames = -1;
    std::int64_t m_Position = 0;  // next frame Read gives
    std::vector<float> m_Wide;    // reading buffer when the file has more than two channels
};

}  // namespace engine

// Decoding through libsndfile's virtual I/O: wav, flac, aiff and the other formats it knows.
#pragma once

#include <vector>

#include "engine/audio/Decoder.h"

namespace engine {

class SndfileDecoder : public Decoder {
public:
    static OpenResult Open(Bytes bytes, const std::string& name);
    ~SndfileDecoder() override;

    // libsndfile reads MP3 too, without its encoder delay; Open hands such files on.
    bool IsMpeg() const { return m_Mpeg; }

protected:
    int ReadFrames(float* out, int frames) override;
    bool SeekFrame(std::int64_t frame) override;

private:
    SndfileDecoder() = default;

    DecoderMemory m_Memory;
    void* m_File = nullptr;  // SNDFILE*
    int m_FileChannels = 0;
    bool m_Mpeg = false;
    std::vector<float> m_Wide;  // reading buffer when the file has more than two channels
};

}  // namespace engine

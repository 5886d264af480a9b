// MP3 through libmpg123. A file whose Info frame gives the encoder's delay and padding plays gapless,
// from its first real frame to its last; one without that frame loses the usual LAME encoder and
// decoder delay at its start, so that it too starts on time.
#pragma once

#include <vector>

#include "engine/audio/Decoder.h"

namespace engine {

class Mpg123Decoder : public Decoder {
public:
    // The delay that LAME, the common encoder, adds before the music; a file without an Info frame
    // is taken to have it.
    static constexpr int kAssumedEncoderDelay = 576;

    static OpenResult Open(Bytes bytes, const std::string& name);
    ~Mpg123Decoder() override;

protected:
    int ReadFrames(float* out, int frames) override;
    bool SeekFrame(std::int64_t frame) override;

private:
    Mpg123Decoder() = default;

    DecoderMemory m_Memory;
    void* m_Handle = nullptr;  // mpg123_handle*
    int m_FileChannels = 0;
    int m_Skip = 0;
    std::vector<float> m_Buffer;
};

}  // namespace engine

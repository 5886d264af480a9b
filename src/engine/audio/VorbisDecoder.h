// Ogg Vorbis through libvorbisfile. A damaged file plays what decodes: a lost stretch becomes
// silence of its own length, so that the music after it stays on time, and the damage is logged once.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/Decoder.h"

namespace engine {

class VorbisDecoder : public Decoder {
public:
    static OpenResult Open(Bytes bytes, const std::string& name);
    ~VorbisDecoder() override;

protected:
    int ReadFrames(float* out, int frames) override;
    bool SeekFrame(std::int64_t frame) override;

private:
    struct File;
    VorbisDecoder();
    bool OpenFile(bool seekable);
    void Close();

    DecoderMemory m_Memory;
    std::unique_ptr<File> m_File;
    bool m_Open = false;
    bool m_Seekable = false;
    int m_FileChannels = 0;
    std::int64_t m_Cursor = 0;   // frames handed out since the start, silence included
    std::int64_t m_Silence = 0;  // frames of silence owed before the held frames
    std::vector<float> m_Held;   // decoded frames that come after that silence
    std::size_t m_HeldAt = 0;    // frames of m_Held already handed out
};

}  // namespace engine

// Ogg Vorbis through libvorbisfile. A damaged file plays what decodes: a lost stretch becomes
// silence of its own length, so that the music after it stays on time, and the damage is logged once.
// Damage can also break the scan that seeking rests on; such a file is decoded whole, once, from
// its start, and played from memory.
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
    // The time the file's last page gives, -1 when there is none.
    std::int64_t LastGranule() const;
    // Whether the seekable open found the whole file: its length against its last page's time.
    bool ScanLooksWhole();
    bool DecodeWhole();

    DecoderMemory m_Memory;
    std::unique_ptr<File> m_File;
    bool m_Open = false;
    bool m_Seekable = false;
    int m_FileChannels = 0;
    std::int64_t m_Cursor = 0;   // frames handed out since the start, silence included
    std::int64_t m_Silence = 0;  // frames of silence owed before the held frames
    std::vector<float> m_Held;   // decoded frames that come after that silence
    std::size_t m_HeldAt = 0;    // frames of m_Held already handed out
    bool m_Whole = false;        // decoded whole into m_Pcm
    std::vector<float> m_Pcm;
};

}  // namespace engine

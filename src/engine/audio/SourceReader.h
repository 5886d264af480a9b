// Where a voice reads its sound, always as stereo frames: a sample from memory, a stream from its
// feeder's decoded chunks, a user sound from its callback. A stream keeps the frames it read last
// in a window, so that the voice can step back a little without asking the decoder again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/MixerState.h"

namespace engine {

class SourceReader {
public:
    static constexpr int kWindowFrames = 16384;

    SourceReader();

    // A new sound to read; `loopCount` is the channel's (loops left, -1 endless), read at each wrap.
    void Begin(SoundData* sound, const int* loopCount);
    void End();

    // The next read starts at `frame` of the sound. A stream frame outside the window is asked of the
    // feeder: false until Ready.
    bool Seek(std::int64_t frame);
    // Whether Seek(frame) can be served at once, without the decoder.
    bool Holds(std::int64_t frame) const;
    // True when the last Seek can be read (a stream's first chunk of it has come).
    bool Ready();
    // Up to `frames` stereo frames. Fewer at the end of the sound (Ended), or when a stream has not
    // been decoded that far yet.
    int Read(float* out, int frames);
    bool Ended() const { return m_Ended; }
    // Nothing more will come: the next read would find the end (a loop still to go is more).
    bool Exhausted();
    // The sound's frame that the next read gives.
    std::int64_t Position() const;

private:
    int ReadSample(float* out, int frames);
    int ReadStream(float* out, int frames);
    int ReadUser(float* out, int frames);
    // Appends the feeder's next chunk to the window; false when none has come.
    bool TakeChunk();

    SoundData* m_Sound = nullptr;
    const int* m_LoopCount = nullptr;
    bool m_Ended = false;
    int m_LoopsDone = 0;

    std::int64_t m_Cursor = 0;  // samples: the next frame

    // Streams: window frames are counted from the last reset; frame = index + m_Offset.
    std::vector<float> m_Window;
    std::int64_t m_WinStart = 0;
    std::int64_t m_WinEnd = 0;
    std::int64_t m_ReadIndex = 0;
    std::int64_t m_Offset = 0;
    bool m_Windowed = false;  // the window holds frames of the current sound
    bool m_Waiting = false;
    std::int64_t m_WaitFrame = 0;
    bool m_LastTaken = false;  // the chunk that ends the sound is in the window

    std::vector<float> m_Raw;  // user sounds: frames as rendered, before folding to stereo
};

}  // namespace engine

// Reading a voice's sound.
#include "engine/audio/SourceReader.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

// Turns a sample, a decoded stream or a rendered user sound into stereo frames for a voice. Begin
// binds a sound and clears the state of the previous one, Seek sets the place, and Read goes on
// from there until the sound ends or a stream runs out of decoded chunks. Stream chunks are copied
// into a circular window, which serves short steps back; a jump outside it sends the feeder a new
// request and leaves the reader waiting until Ready sees a matching chunk.
constexpr int kRawFrames = 1024;
// m_Raw gets 1024 * 8 floats, room for one render pass of up to eight interleaved channels.
constexpr int kMaxUserChannels = 8;

// Frames of one or two channels to stereo.
void Widen(const float* in, int channels, int frames, float* out) {
    if (channels == 2) {
        std::memcpy(out, in, static_cast<size_t>(frames) * 2 * sizeof(float));
    } else if (channels == 1) {
        for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    } else {
        // Wider layouts are not mixed down: the first two channels are kept and the rest dropped.
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = in[i * channels];
            out[2 * i + 1] = in[i * channels + 1];
        }
    }
}

}  // namespace

SourceReader::SourceReader()
    : m_Window(static_cast<size_t>(kWindowFrames) * 2, 0.0f),
      m_Raw(static_cast<size_t>(kRawFrames) * kMaxUserChannels, 0.0f) {}

// Keeps both pointers without owning them, so they must stay valid until End or the next Begin.
// The loop count is read afresh through its pointer, so a change to it counts at the next wrap.
void SourceReader::Begin(SoundData* sound, const int* loopCount) {
    m_Sound = sound;
    m_LoopCount = loopCount;
    m_Ended = false;
    m_LoopsDone = 0;
    m_Cursor = 0;
    m_WinStart = m_WinEnd = m_ReadIndex = m_Offset = 0;
    m_Windowed = false;
    m_Waiting = false;
    m_WaitFrame = 0;
    m_LastTaken = false;
}

void SourceReader::End() {
    m_Sound = nullptr;
    m_LoopCount = nullptr;
}

bool SourceReader::Seek(std::int64_t frame) {
    if (!m_Sound) return false;
    frame = std::max<std::int64_t>(frame, 0);
    m_Ended = false;
    switch (m_Sound->kind) {
        case SoundData::Kind::Sample:
            m_Cursor = std::min(frame, m_Sound->frames);
            // At the end, a sample without loop mode has ended at once; a looping one is left for
            // ReadSample to wrap or end by its loop count.
            m_Ended = m_Cursor >= m_Sound->frames && !m_Sound->Loops();
            return true;
        case SoundData::Kind::User:
            return true;
        case SoundData::Kind::Stream: {
            if (Holds(frame)) {
                m_ReadIndex = frame - m_Offset;
                return true;
            }
            m_WinStart = m_WinEnd = m_ReadIndex = 0;
            m_LastTaken = false;
            m_Waiting = true;
            m_WaitFrame = frame;
            m_Sound->feeder->Request(frame);
            return Ready();
        }
    }
    return false;
}

bool SourceReader::Holds(std::int64_t frame) const {
    if (!m_Sound) return false;
    if (m_Sound->kind != SoundData::Kind::Stream) return true;
    const std::int64_t index = std::max<std::int64_t>(frame, 0) - m_Offset;
    // An index equal to m_WinEnd is accepted too: its frame would come with the next chunk, so
    // reading simply goes on.
    return m_Windowed && !m_Waiting && index >= m_WinStart && index <= m_WinEnd;
}

bool SourceReader::Ready() {
    if (!m_Sound || !m_Waiting) return m_Sound != nullptr;
    const StreamFeeder::Chunk* chunk = m_Sound->feeder->Front();
    if (!chunk) return false;
    // The first chunk of the request starts where it was asked to (or at the end of a shorter sound).
    m_Waiting = false;
    m_Windowed = true;
    m_WinStart = m_WinEnd = m_ReadIndex = 0;
    // Window index 0 now stands for the chunk's first frame: after a request for 5000, index 10 is
    // frame 5010.
    m_Offset = chunk->first;
    TakeChunk();
    return true;
}

bool SourceReader::Exhausted() {
    if (!m_Sound || m_Ended) return true;
    switch (m_Sound->kind) {
        case SoundData::Kind::Sample: {
            if (m_Cursor < m_Sound->frames) return false;
            const int loops = m_LoopCount ? *m_LoopCount : 0;
            // A count of -1 passes neither loop test and goes on for ever; a count of 2 ends after
            // two wraps, so a sample played from its start is heard three times.
            return !m_Sound->Loops() || loops == 0 || (loops > 0 && m_LoopsDone >= loops);
        }
        case SoundData::Kind::User:
            return false;
        case SoundData::Kind::Stream: {
            if (m_Waiting || m_ReadIndex < m_WinEnd) return false;
            if (m_LastTaken) return true;
            // The next chunk says: a wrap with no loop left ends the sound here.
            const StreamFeeder::Chunk* next = m_Sound->feeder->Front();
            // Only peeks: the chunk stays in the ring for TakeChunk. With none there yet the
            // answer is no, since more may come.
            if (!next || !next->wrapped) return false;
            const int loops = m_LoopCount ? *m_LoopCount : 0;
            return loops == 0 || (loops > 0 && m_LoopsDone >= loops);
        }
    }
    return true;
}

std::int64_t SourceReader::Position() const {
    if (!m_Sound) return 0;
    switch (m_Sound->kind) {
        case SoundData::Kind::Sample:
            return m_Cursor;
        case SoundData::Kind::User:
            return 0;
        case SoundData::Kind::Stream:
            return m_Waiting ? m_WaitFrame : m_ReadIndex + m_Offset;
    }
    return 0;
}

int SourceReader::Read(float* out, int frames) {
    if (!m_Sound || m_Ended || frames <= 0) return 0;
    switch (m_Sound->kind) {
        case SoundData::Kind::Sample:
            return ReadSample(out, frames);
        case SoundData::Kind::Stream:
            return ReadStream(out, frames);
        case SoundData::Kind::User:
            return ReadUser(out, frames);
    }
    return 0;
}

int SourceReader::ReadSample(float* out, int frames) {
    const SoundData& s = *m_Sound;
    int done = 0;
    while (done < frames) {
        if (m_Cursor >= s.frames) {
            // The end: back to the start when the channel loops, else the end.
            const int loops = m_LoopCount ? *m_LoopCount : 0;
            if (!s.Loops() || loops == 0 || (loops > 0 && m_LoopsDone >= loops)) {
                m_Ended = true;
                break;
            }
            ++m_LoopsDone;
            m_Cursor = 0;
        }
        // Stops at the request or the sample's end, whichever is nearer: from frame 900 of 1000, a
        // looping read of 256 takes 100, wraps, then takes 156.
        const int n = static_cast<int>(std::min<std::int64_t>(frames - done, s.frames - m_Cursor));
        Widen(&s.pcm[static_cast<size_t>(m_Cursor) * s.channels], s.channels, n, out + 2 * done);
        m_Cursor += n;
        done += n;
    }
    return done;
}

bool SourceReader::TakeChunk() {
    StreamFeeder& feeder = *m_Sound->feeder;
    const StreamFeeder::Chunk* chunk = feeder.Front();
    if (!chunk) return false;
    if (chunk->wrapped) {
        const int loops = m_LoopCount ? *m_LoopCount : 0;
        if (loops == 0 || (loops > 0 && m_LoopsDone >= loops)) {
            // The wrapped chunk is not popped; m_LastTaken tells ReadStream that this false means
            // the end and not a late decoder.
            m_LastTaken = true;  // the channel stopped looping: the sound ends where it wrapped
            return false;
        }
        ++m_LoopsDone;
        // The window starts afresh at the sound's first frame.
        m_WinStart = m_WinEnd;
        // Indices keep growing over a wrap while the offset absorbs the jump: with m_WinEnd at
        // 5000 and a chunk at frame 0, the offset is -5000 and index 5100 is frame 100.
        m_Offset = chunk->first - m_WinEnd;
    }
    const int n = chunk->frames;
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<size_t>((m_WinEnd + i) % kWindowFrames) * 2;
        m_Window[at] = chunk->data[2 * static_cast<size_t>(i)];
        m_Window[at + 1] = chunk->data[2 * static_cast<size_t>(i) + 1];
    }
    m_WinEnd += n;
    // Older frames have been overwritten: once m_WinEnd is 17408, the window begins no earlier
    // than 1024.
    m_WinStart = std::max(m_WinStart, m_WinEnd - kWindowFrames);
    m_LastTaken = chunk->last;
    feeder.Pop();
    return true;
}

int SourceReader::ReadStream(float* out, int frames) {
    if (m_Waiting && !Ready()) return 0;
    int done = 0;
    while (done < frames) {
        if (m_ReadIndex >= m_WinEnd) {
            if (m_LastTaken) {
                m_Ended = true;
                break;
            }
            if (!TakeChunk()) {
                m_Ended = m_LastTaken;  // else not decoded that far yet
                break;
            }
            // The chunk may hold no frames and just mark the end, so the checks run again.
            continue;
        }
        // A read never goes back past what the window still holds.
        m_ReadIndex = std::max(m_ReadIndex, m_WinStart);
        const auto n = static_cast<int>(std::min<std::int64_t>(frames - done, m_WinEnd - m_ReadIndex));
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<size_t>((m_ReadIndex + i) % kWindowFrames) * 2;
            out[2 * (done + i)] = m_Window[at];
            out[2 * (done + i) + 1] = m_Window[at + 1];
        }
        m_ReadIndex += n;
        done += n;
    }
    return done;
}

int SourceReader::ReadUser(float* out, int frames) {
    const SoundData& s = *m_Sound;
    int done = 0;
    while (done < frames) {
        const int want = std::min(kRawFrames, frames - done);
        try {
            s.render(m_Raw.data(), want);
        } catch (...) {
            // The failed pass is not counted, so the caller gets the frames of the passes before
            // it.
            m_Ended = true;  // a failing renderer ends its sound
            break;
        }
        Widen(m_Raw.data(), s.channels, want, out + 2 * done);
        done += want;
    }
    return done;
}

}  // namespace engine

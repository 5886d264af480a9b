// The decoding side of one stream: its decoder, and a ring of decoded chunks that the mixer reads
// without a lock. One producer (the decode thread, or the caller of an offline render) decodes ahead
// from where the mixer last asked; one consumer (the voice playing the stream, under the mixer's
// lock) reads the chunks in order and asks for a new place when it seeks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/Decoder.h"

namespace engine {

class StreamFeeder {
public:
    static constexpr int kChunkFrames = 1024;
    static constexpr int kChunks = 64;  // about 1.4 s at 48 kHz

    // One run of decoded stereo frames, all of one request.
    struct Chunk {
        std::uint32_t generation = 0;
        std::int64_t first = 0;  // the sound's frame of frames[0]
        int frames = 0;
        bool wrapped = false;  // a looping sound went back to its start before this chunk
        bool last = false;     // a sound that does not loop ends after this chunk
        std::vector<float> data;
    };

    StreamFeeder(std::unique_ptr<Decoder> decoder, bool loops);
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    // --- Consumer (the playing voice, under the mixer's lock)

    // Asks for decoding from `frame` on; chunks of earlier requests are skipped from now on.
    void Request(std::int64_t frame);
    // The oldest chunk of the latest request, or null while none is decoded yet.
    const Chunk* Front();
    void Pop();

    // --- Producer

    // Serves the latest request and decodes ahead; false when there was nothing to do.
    bool Service(int maxChunks);
    // The latest request is served and the ring is full, or the sound has ended.
    bool Satisfied() const;

private:
    static constexpr int kGenerationBits = 24;
    static constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << (64 - kGenerationBits)) - 1;

    std::unique_ptr<Decoder> m_Decoder;
    bool m_Loops;
    std::array<Chunk, kChunks> m_Ring;
    std::atomic<std::uint64_t> m_Write{0};    // chunks published, by the producer
    std::atomic<std::uint64_t> m_Read{0};     // chunks released, by the consumer
    std::atomic<std::uint64_t> m_Request{0};  // generation << 40 | frame

    // Consumer's own.
    std::uint32_t m_ConsumerGeneration = 0;

    // Producer's own, under m_ProducerMutex (there is one producer; the lock only guards against
    // an offline render from two threads).
    std::mutex m_ProducerMutex;
    std::uint32_t m_ProducedGeneration = 0;
    std::int64_t m_NextFrame = 0;
    bool m_Ended = false;
    bool m_Wrapped = false;
    // The generation decoded last, with kEndedFlag once its sound has ended.
    static constexpr std::uint32_t kEndedFlag = std::uint32_t{1} << 31;
    std::atomic<std::uint32_t> m_Served{0};
    std::vector<float> m_Decoded;
};

}  // namespace engine

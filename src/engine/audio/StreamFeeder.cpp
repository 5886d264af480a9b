// The decoded-chunk ring of one stream.
#include "engine/audio/StreamFeeder.h"

#include <algorithm>

namespace engine {

// Passes decoded audio from one producer to one consumer through a fixed ring with two growing
// counters: Service advances m_Write, the consumer's calls advance m_Read. Each Request carries a
// new generation number, Service stamps it on the chunks it decodes, and Front skips chunks with
// another stamp, so a seek needs no lock. The consumer calls Request, then Front and Pop for each
// chunk, and must finish with a chunk before popping it, because its slot then goes back to the
// producer.
StreamFeeder::StreamFeeder(std::unique_ptr<Decoder> decoder, bool loops)
    : m_Decoder(std::move(decoder)), m_Loops(loops) {
    for (auto& chunk : m_Ring) chunk.data.assign(static_cast<size_t>(kChunkFrames) * 2, 0.0f);
    m_Decoded.assign(static_cast<size_t>(kChunkFrames) * 2, 0.0f);
}

StreamFeeder::~StreamFeeder() = default;

void StreamFeeder::Request(std::int64_t frame) {
    constexpr std::uint32_t kGenerations = std::uint32_t{1} << kGenerationBits;
    m_ConsumerGeneration = (m_ConsumerGeneration + 1) % kGenerations;
    if (m_ConsumerGeneration == 0) m_ConsumerGeneration = 1;  // 0 means never asked
    const auto at = static_cast<std::uint64_t>(std::max<std::int64_t>(frame, 0)) & kFrameMask;
    // Generation and frame share one atomic word, so the producer cannot see a new generation with
    // an old frame. The generation takes the top 24 bits, the frame the lower 40.
    m_Request.store((static_cast<std::uint64_t>(m_ConsumerGeneration) << (64 - kGenerationBits)) | at,
                    std::memory_order_release);
    // What the earlier requests left is dropped now, so that the producer has room at once.
    const std::uint64_t written = m_Write.load(std::memory_order_acquire);
    std::uint64_t read = m_Read.load(std::memory_order_relaxed);
    while (read < written && m_Ring[read % kChunks].generation != m_ConsumerGeneration) ++read;
    m_Read.store(read, std::memory_order_release);
}

const StreamFeeder::Chunk* StreamFeeder::Front() {
    if (m_ConsumerGeneration == 0) return nullptr;
    const std::uint64_t written = m_Write.load(std::memory_order_acquire);
    std::uint64_t read = m_Read.load(std::memory_order_relaxed);
    const Chunk* found = nullptr;
    while (read < written) {
        const Chunk& chunk = m_Ring[read % kChunks];
        if (chunk.generation == m_ConsumerGeneration) {
            found = &chunk;
            break;
        }
        ++read;  // left over from an earlier request
    }
    m_Read.store(read, std::memory_order_release);
    return found;
}

void StreamFeeder::Pop() {
    const std::uint64_t read = m_Read.load(std::memory_order_relaxed);
    // An empty ring is left as it is, so m_Read cannot pass m_Write.
    if (read < m_Write.load(std::memory_order_acquire)) m_Read.store(read + 1, std::memory_order_release);
}

bool StreamFeeder::Service(int maxChunks) {
    std::lock_guard lock(m_ProducerMutex);
    const std::uint64_t request = m_Request.load(std::memory_order_acquire);
    const auto generation = static_cast<std::uint32_t>(request >> (64 - kGenerationBits));
    if (generation == 0) return false;
    bool did = false;
    if (generation != m_ProducedGeneration) {
        m_ProducedGeneration = generation;
        m_Wrapped = false;
        std::int64_t frame = static_cast<std::int64_t>(request & kFrameMask);
        const std::int64_t length = m_Decoder->Frames();
        // A request past a known end is moved to the end; a negative length sets no bound.
        if (length >= 0) frame = std::min(frame, length);
        m_Ended = !m_Decoder->Seek(frame);
        m_NextFrame = frame;
        did = true;
    }
    const int channels = m_Decoder->Channels();
    for (int i = 0; i < maxChunks && !m_Ended; ++i) {
        const std::uint64_t written = m_Write.load(std::memory_order_relaxed);
        // With 70 written and 6 read, all 64 slots are taken, and slot 70 % 64 = 6 is still the
        // consumer's.
        if (written - m_Read.load(std::memory_order_acquire) >= kChunks) break;  // full
        // A newer request makes further decoding for this one useless; the next call serves it.
        if ((m_Request.load(std::memory_order_acquire) >> (64 - kGenerationBits)) != generation) break;
        Chunk& chunk = m_Ring[written % kChunks];
        const int got = m_Decoder->Read(m_Decoded.data(), kChunkFrames);
        if (channels == 1) {
            for (int f = 0; f < got; ++f) chunk.data[2 * f] = chunk.data[2 * f + 1] = m_Decoded[f];
        } else {
            std::copy_n(m_Decoded.begin(), got * 2, chunk.data.begin());
        }
        chunk.generation = generation;
        chunk.first = m_NextFrame;
        chunk.frames = got;
        chunk.wrapped = m_Wrapped;
        chunk.last = false;
        m_Wrapped = false;
        m_NextFrame += got;
        if (got < kChunkFrames) {
            // The end: a looping sound goes on from its start, unless it has nothing to loop.
            const bool empty = got == 0 && chunk.first == 0;
            if (m_Loops && !empty && m_Decoder->Seek(0)) {
                m_Wrapped = true;
                m_NextFrame = 0;
            } else {
                chunk.last = true;
                m_Ended = true;
            }
        }
        // An empty chunk is published just to carry the end mark. A looping sound of 2048 frames
        // reads 1024, 1024, then 0: that slot is reused, and the next chunk carries the wrap.
        if (got > 0 || chunk.last) {
            // The chunk is filled before this release store, which is what lets Front read it
            // without a lock.
            m_Write.store(written + 1, std::memory_order_release);
            did = true;
        } else {
            m_Wrapped = chunk.wrapped || m_Wrapped;
        }
    }
    // The flag is bit 31, clear of the 24-bit generation, so one store tells both.
    m_Served.store(m_Ended ? generation | kEndedFlag : generation, std::memory_order_release);
    return did;
}

bool StreamFeeder::Satisfied() const {
    const auto requested =
        static_cast<std::uint32_t>(m_Request.load(std::memory_order_acquire) >> (64 - kGenerationBits));
    if (requested == 0) return true;
    const std::uint32_t served = m_Served.load(std::memory_order_acquire);
    if ((served & ~kEndedFlag) != requested) return false;
    if (served & kEndedFlag) return true;
    return m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire) >= kChunks;
}

}  // namespace engine

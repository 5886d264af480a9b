// Fuzz target of the sound file decoders (libsndfile, libmpg123, libvorbisfile behind one choice by
// the bytes): any bytes give a decoder or an error, never a crash, and a decoder that opens keeps
// its promises while it is read, searched and read again.
// fuzz-link: chipfall_engine
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/Decoder.h"

namespace {

void Check(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (std::size_t{1} << 20)) return 0;
    auto bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
    auto opened = engine::Decoder::Open(bytes, true, "fuzz");
    Check((opened.result == engine::AudioResult::OK) == (opened.decoder != nullptr));
    if (!opened.decoder) return 0;
    engine::Decoder& decoder = *opened.decoder;
    Check(decoder.Channels() == 1 || decoder.Channels() == 2);
    Check(decoder.SampleRate() >= 1000);
    Check(decoder.Frames() >= 0);
    // At most a few seconds of what it makes, then a search to its middle and a read from there.
    std::vector<float> out(4096 * 2);
    std::int64_t read = 0;
    for (int i = 0; i < 64; ++i) {
        const int got = decoder.Read(out.data(), 4096);
        Check(got >= 0 && got <= 4096);
        if (got == 0) break;
        read += got;
    }
    if (decoder.Seek(decoder.Frames() / 2)) {
        const int got = decoder.Read(out.data(), 4096);
        Check(got >= 0 && got <= 4096);
    }
    Check(read >= 0);
    return 0;
}

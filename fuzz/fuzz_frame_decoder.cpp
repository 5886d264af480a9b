// Fuzz target of the server frames: the bytes are a TCP stream, cut by the receivers of both
// directions and every payload decoded; the bytes are also decoded directly as payloads of both kinds.
// Seeds under the fuzz key: fuzz/seeds/fuzz_frame_decoder/.
// fuzz-link: chipfall_net
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/FrameReader.h"
#include "net/ServerFrame.h"

namespace {

constexpr std::string_view kKey = "FuzzKey-16-bytes";

void CutAndDecode(EFrameDirection direction, const uint8_t* data, size_t size) {
    // A small buffer, so that full buffers and stalls are reached too.
    FrameReader reader(direction, 4096);
    int64_t now = 0;
    size_t at = 0;
    while (at < size) {
        // The first byte of each chunk chooses its length, as segments of a stream would.
        const size_t chunk = 1 + data[at] % 64;
        const size_t take = chunk < size - at ? chunk : size - at;
        at += reader.Append({data + at, take});
        now += data[at - 1] & 3;
        while (auto payload = reader.Next(now)) ServerFrame::DecodePayload(direction, kKey, *payload);
        if (reader.FreeSpace().empty() && !reader.Next(now)) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ServerFrame::DecodePayload(EFrameDirection::Inbound, kKey, text);
    ServerFrame::DecodePayload(EFrameDirection::Outbound, kKey, text);
    ServerFrame::ParseLength(EFrameDirection::Inbound, text);
    ServerFrame::ParseLength(EFrameDirection::Outbound, text);
    CutAndDecode(EFrameDirection::Inbound, data, size);
    CutAndDecode(EFrameDirection::Outbound, data, size);
    return 0;
}

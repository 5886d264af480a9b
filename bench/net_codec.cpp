// Frame codec throughput: encode and decode of a typical message (a results report of about 20
// fields), per second, in the client's direction and in the server's; and the frame reader's pass
// over a buffer of frame-start bytes ("8080..."), whose cost grows with the buffer in proportion.
#include <benchmark/benchmark.h>

#include <string>

#include "net/FrameReader.h"
#include "net/ServerFrame.h"

namespace {

// Each codec benchmark passes the JSON message from Settlement() and the key kKey through
// ServerFrame. The encode loops time the whole encode call, while the decode loops prepare one
// payload beforehand and decode it again on each pass, which keeps encoding out of their figures.
// Codec rates count messages; the reader's rate counts bytes.
constexpr const char* kKey = "BenchKey-16-byte";

// Built on the first call and returned by reference, so the timed loops do not copy the JSON.
const std::string& Settlement() {
    static const std::string json =
        R"({"func":"Settlement","userId":104233,"token":"7f3c9a1e5b2d4c8fa0e61b7d93c2f845",)"
        R"("md5":"9E107D9D372BB6826BD81D3542A419D6","dlevel":"3","title":"夜空のメロディ",)"
        R"("dtxLabel":"EXTREME","fullCredit":0,"score":871250,"feverScore":40210,"maxComboNum":612,)"
        R"("perfectNum":580,"goodNum":41,"missNum":9,"accurate":"93","stable":"88","gameTime":187.4,)"
        R"("touchMode":0,"isCheat":0,"deviceName":"NUX DM-200"})";
    return json;
}

void EncodeOutbound(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ServerFrame::EncodeOutbound(kKey, Settlement()));
    state.SetItemsProcessed(state.iterations());
}

void DecodeOutbound(benchmark::State& state) {
    const std::string payload = ServerFrame::EncodeOutboundPayload(kKey, Settlement()).value();
    for (auto _ : state) benchmark::DoNotOptimize(ServerFrame::DecodeOutboundPayload(kKey, payload));
    state.SetItemsProcessed(state.iterations());
}

void EncodeInbound(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ServerFrame::EncodeInbound(kKey, Settlement()));
    state.SetItemsProcessed(state.iterations());
}

void DecodeInbound(benchmark::State& state) {
    const std::string payload = ServerFrame::EncodeInboundPayload(kKey, Settlement()).value();
    for (auto _ : state) benchmark::DoNotOptimize(ServerFrame::DecodeInboundPayload(kKey, payload));
    state.SetItemsProcessed(state.iterations());
}

void ResyncOverFrameStartBytes(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    // Filled with the characters '8' and '0', two at a time, so 4096 gives 2048 pairs; an odd size
    // would end one short.
    std::string garbage;
    while (garbage.size() + 2 <= size) garbage += "80";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size());
    for (auto _ : state) {
        // A fresh reader per pass, so no pass starts with bytes left by the last one; building it
        // and appending are timed too.
        FrameReader reader(EFrameDirection::Outbound, size + 16);
        reader.Append(bytes);
        benchmark::DoNotOptimize(reader.Next(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(garbage.size()));
}

}  // namespace

// The second size is 16 times the first, so a cost in proportion shows as about equal bytes per
// second.
BENCHMARK(ResyncOverFrameStartBytes)->Arg(4096)->Arg(65536);
BENCHMARK(EncodeOutbound);
BENCHMARK(DecodeOutbound);
BENCHMARK(EncodeInbound);
BENCHMARK(DecodeInbound);
BENCHMARK_MAIN();

// Hit latency of desktop MIDI: from a message entering the device's callback (the fake MIDI
// system's push, on a MIDI thread of its own) to the "PadEvent" listener, through the mapping,
// the repeat gate and the bus. Prints the median and the 99th percentile in microseconds, and the
// heap allocations of a single hit's round, counted by a replaced global operator new.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "core/AppTime.h"
#include "core/CKeyAssign.h"
#include "core/Common.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "input/InputManager.h"
#include "input/Input_Desktop_Midi.h"
#include "support/FakeMidiInBackend.h"
#include "support/TestApp.h"

namespace {

using Clock = std::chrono::steady_clock;
using Listener = CallBack<EInputDevice, int, STInputEvent>;

constexpr int kPads = 10;
constexpr int kBaseNote = 36;  // pad p is note 36 + p of device 1
constexpr int kSingleRounds = 20000;
constexpr int kBurstRounds = 2000;
const std::string kPort = "Bench Kit:Bench Kit MIDI 1 20:0";

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * samples.size())) - 1;
        return samples[std::min(i, samples.size() - 1)];
    };
    std::printf("%-34s n=%-6zu median %8.2f us   p99 %8.2f us   max %8.2f us\n", what, samples.size(),
                at(0.5), at(0.99), samples.back());
}

// A MIDI thread that plays one round when asked and says when it is done.
class Drummer {
public:
    Drummer(testsupport::FakeMidiInBackend& midi, std::vector<Clock::time_point>& pushed)
        : m_Midi(midi), m_Pushed(pushed), m_Messages(Messages()), m_Thread([this] { Run(); }) {}
    ~Drummer() {
        m_Notes.store(-1);
        m_Round.fetch_add(1);
        m_Thread.join();
    }
    // Plays `notes` pads at once (1: a single hit) and waits until they are all delivered.
    void Play(int notes, int firstPad) {
        m_FirstPad = firstPad;
        m_Notes.store(notes);
        const int round = m_Round.fetch_add(1) + 1;
        while (m_Done.load() != round) std::this_thread::yield();
    }

private:
    // Each pad's note-on, made once so that a round allocates only what the path does.
    static std::vector<std::vector<std::uint8_t>> Messages() {
        std::vector<std::vector<std::uint8_t>> messages;
        for (int pad = 0; pad < kPads; ++pad)
            messages.push_back({0x99, static_cast<std::uint8_t>(kBaseNote + pad), 100});
        return messages;
    }

    void Run() {
        int seen = 0;
        for (;;) {
            while (m_Round.load() == seen) std::this_thread::yield();
            seen = m_Round.load();
            const int notes = m_Notes.load();
            if (notes < 0) return;
            for (int i = 0; i < notes; ++i) {
                const int pad = (m_FirstPad + i) % kPads;
                m_Pushed[pad] = Clock::now();
                m_Midi.Push(kPort, m_Messages[static_cast<size_t>(pad)]);
            }
            m_Done.store(seen);
        }
    }

    testsupport::FakeMidiInBackend& m_Midi;
    std::vector<Clock::time_point>& m_Pushed;
    std::atomic<int> m_Round{0}, m_Done{0}, m_Notes{0};
    int m_FirstPad = 0;  // written before m_Round is raised
    const std::vector<std::vector<std::uint8_t>> m_Messages;
    std::thread m_Thread;
};

}  // namespace

int main() {
    EventCenter::Clear();
    Common::ResetSettingsState();
    for (int p = 0; p < kDrumPadCount; ++p) {
        std::vector<CKeyAssign> slots(Common::maxAssign);
        if (p < kPads) slots[0] = {EInputDevice::MidiIn, 1, kBaseNote + p};
        KeyConfig::keyAssign[p] = slots;
        Common::sensitivity[p] = 10;
    }
    LocalConfig::laneNumber = 8;

    testsupport::TestApp app;
    auto& manager = app.Runtime().CreateObject("InputRoot").AddComponent<InputManager>();
    auto midi = std::make_shared<testsupport::FakeMidiInBackend>();
    midi->AddPort(kPort);
    app.StepFor(0.1);
    manager.AddDevice<Input_Desktop_Midi>(midi);
    app.StepFor(0.1);
    if (midi->OpenHandles() != 1) {
        std::fprintf(stderr, "the bench kit did not open\n");
        return 1;
    }

    std::vector<Clock::time_point> pushed(kPads), heard(kPads);
    std::atomic<int> heardCount{0};
    const int token = 0;
    EventCenter::AddListener(EventKey::PadEvent,
                             Listener::WithToken(&token, [&](EInputDevice, int, STInputEvent evt) {
                                 heard[static_cast<int>(evt.Pad)] = Clock::now();
                                 ++heardCount;
                             }));
    // The game listens to these too; they are part of the path's cost.
    EventCenter::AddListener(EventKey::MidiEvent,
                             Listener::WithToken(&pushed, [](EInputDevice, int, STInputEvent) {}));
    EventCenter::AddListener(EventKey::PadEventUI,
                             Listener::WithToken(&heard, [](EInputDevice, int, STInputEvent) {}));

    Drummer drummer(*midi, pushed);
    // Each round a frame later (20 ms), so that no hit meets the repeat gate.
    const auto nextFrame = [&] {
        app.Step(0.02);
        AppTime::_Update();
    };

    std::vector<double> single;
    bench::Samples rounds;
    rounds.micros.reserve(kSingleRounds);
    rounds.allocations.reserve(kSingleRounds);
    for (int r = 0; r < kSingleRounds; ++r) {
        nextFrame();
        const int pad = r % kPads;
        const int before = heardCount.load();
        bench::Measure(rounds, [&] { drummer.Play(1, pad); });
        if (heardCount.load() != before + 1) {
            std::fprintf(stderr, "a single hit was lost\n");
            return 1;
        }
        single.push_back(Micros(heard[pad] - pushed[pad]));
    }

    std::vector<double> burstHits, burstWhole;
    for (int r = 0; r < kBurstRounds; ++r) {
        nextFrame();
        const int before = heardCount.load();
        drummer.Play(kPads, 0);
        if (heardCount.load() != before + kPads) {
            std::fprintf(stderr, "a burst hit was lost\n");
            return 1;
        }
        for (int p = 0; p < kPads; ++p) burstHits.push_back(Micros(heard[p] - pushed[p]));
        burstWhole.push_back(Micros(heard[kPads - 1] - pushed[0]));
    }

    std::printf("Desktop MIDI hit: device callback to \"PadEvent\" listener\n");
    Report("single hits", single);
    Report("10-pad burst, each hit", burstHits);
    Report("10-pad burst, first push to last", burstWhole);
    // The first rounds of each pad may still size buffers; the steady state is what follows. The
    // fake MIDI system's list of the connections it delivers to is one allocation of each round.
    std::vector<double> allocations(rounds.allocations.begin() + 2 * kPads, rounds.allocations.end());
    std::sort(allocations.begin(), allocations.end());
    std::printf("heap allocations of a single hit's round: median %.0f, max %.0f\n",
                allocations[allocations.size() / 2], allocations.back());
    EventCenter::Clear();
    return 0;
}

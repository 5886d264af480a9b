// Forwarding to the one sound front.
#include "game/SoundFrontRunSound.h"

#include "sound/FmodMusicManager.h"

namespace {

// Passes each call straight on to the sound front, on the caller's thread. WithFront looks the
// front up every time, so one that appears later receives the calls made from then on; those
// dropped earlier are not kept or replayed. The callable runs before WithFront returns, which is
// why the lambdas below may capture their arguments by reference. Only the music clock leaves
// state behind, in m_Clock.
template <typename F>
void WithFront(F&& f) {
    if (FmodMusicManager* front = FmodMusicManager::Instance()) f(*front);
}

}  // namespace

void SoundFrontRunSound::LoadSound(const ISongSounds& songSounds, const std::string& songFolder) {
    WithFront([&](FmodMusicManager& m) { m.LoadSound(songSounds, songFolder); });
}
void SoundFrontRunSound::LoadDefaultSound(const std::string& toneQuality) {
    WithFront([&](FmodMusicManager& m) { m.LoadDefaultSound(toneQuality); });
}
void SoundFrontRunSound::InitMusic() {
    WithFront([](FmodMusicManager& m) { m.InitMusic(); });
}
void SoundFrontRunSound::PlayBGM(Kessaro::EChannel channel, int number, double noteOnTime_ms,
                                 double lastedTime_ms, int bgmOffset_ms) {
    WithFront(
        [&](FmodMusicManager& m) { m.PlayBGM(channel, number, noteOnTime_ms, lastedTime_ms, bgmOffset_ms); });
}
void SoundFrontRunSound::PlayBGM() {
    WithFront([](FmodMusicManager& m) { m.PlayBGM(); });
}
void SoundFrontRunSound::PauseBGM() {
    WithFront([](FmodMusicManager& m) { m.PauseBGM(); });
}
void SoundFrontRunSound::SetPitch(float speed) {
    WithFront([&](FmodMusicManager& m) { m.SetPitch(speed); });
}
void SoundFrontRunSound::SetMidiInOffset(int offset_ms) {
    WithFront([&](FmodMusicManager& m) { m.SetMidiInOffset(offset_ms); });
}
void SoundFrontRunSound::AddBgmOffset(int offset_ms) {
    WithFront([&](FmodMusicManager& m) { m.AddBgmOffset(offset_ms); });
}
void SoundFrontRunSound::SetBgmVolume(float volume) {
    WithFront([&](FmodMusicManager& m) { m.SetBgmVolume(volume); });
}
void SoundFrontRunSound::SetBgmMute(bool mute) {
    WithFront([&](FmodMusicManager& m) { m.SetBgmMute(mute); });
}
void SoundFrontRunSound::SetEffcetVolume(float volume) {
    WithFront([&](FmodMusicManager& m) { m.SetEffcetVolume(volume); });
}
void SoundFrontRunSound::StopAllMusic() {
    WithFront([](FmodMusicManager& m) { m.StopAllMusic(); });
}
void SoundFrontRunSound::HandleMusicByExit() {
    WithFront([](FmodMusicManager& m) { m.HandleMusicByExit(); });
}
void SoundFrontRunSound::SetMusicClock(const IMusicClock* clock) {
    // The front is given m_Clock rather than the run's own clock, because m_Clock also works out
    // the time passed since the last frame. Binding comes first, so the front never receives an
    // m_Clock still bound to the previous run; with null, m_Clock reads 0 even before the front
    // lets go of it.
    m_Clock.Bind(clock);
    WithFront([&](FmodMusicManager& m) { m.SetMusicClock(clock ? &m_Clock : nullptr); });
}
void SoundFrontRunSound::PlayDrumPad(int wavIndex, Kessaro::EChannel channel, bool forceDefault) {
    // Pad hits may come from any thread, so nothing here may touch unguarded members; the call
    // uses only its arguments and the front.
    WithFront([&](FmodMusicManager& m) { m.PlayDrumPad(wavIndex, channel, forceDefault); });
}
void SoundFrontRunSound::PlayClickSound(const Kessaro::CChip& chip) {
    WithFront([&](FmodMusicManager& m) { m.PlayClickSound(chip); });
}

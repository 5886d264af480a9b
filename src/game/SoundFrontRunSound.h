// The drum game's default way to the sound front: every call goes to the sound front when one
// exists and is dropped otherwise (no sound front during start-up, headless tools).
#pragma once

#include "game/IRunSound.h"
#include "game/RunMusicClock.h"

class SoundFrontRunSound : public IRunSound {
public:
    void LoadSound(const ISongSounds& songSounds, const std::string& songFolder) override;
    void LoadDefaultSound(const std::string& toneQuality) override;
    void InitMusic() override;
    void PlayBGM(Kessaro::EChannel channel, int number, double noteOnTime_ms, double lastedTime_ms,
                 int bgmOffset_ms) override;
    void PlayBGM() override;
    void PauseBGM() override;
    void SetPitch(float speed) override;
    void SetMidiInOffset(int offset_ms) override;
    void AddBgmOffset(int offset_ms) override;
    void SetBgmVolume(float volume) override;
    void SetBgmMute(bool mute) override;
    void SetEffcetVolume(float volume) override;
    void StopAllMusic() override;
    void HandleMusicByExit() override;
    void SetMusicClock(const IMusicClock* clock) override;
    void PlayDrumPad(int wavIndex, Kessaro::EChannel channel, bool forceDefault) override;
    void PlayClickSound(const Kessaro::CChip& chip) override;

private:
    RunMusicClock m_Clock;  // the run's clock, read between frames too
};

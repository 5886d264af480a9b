// What the drum game calls of the sound front. The default forwards to the sound front when it
// exists (RunServices); tests install a recording fake.
#pragma once

#include <string>

#include "charts/EChannel.h"

namespace Kessaro {
class CChip;
}
class IMusicClock;
class ISongSounds;

class IRunSound {
public:
    virtual ~IRunSound() = default;

    virtual void LoadSound(const ISongSounds& songSounds, const std::string& songFolder) = 0;
    virtual void LoadDefaultSound(const std::string& toneQuality) = 0;
    // Un-pauses every channel group.
    virtual void InitMusic() = 0;
    virtual void PlayBGM(Kessaro::EChannel channel, int number, double noteOnTime_ms, double lastedTime_ms,
                         int bgmOffset_ms) = 0;
    // Resumes the music where the play clock is.
    virtual void PlayBGM() = 0;
    virtual void PauseBGM() = 0;
    virtual void SetPitch(float speed) = 0;
    virtual void SetMidiInOffset(int offset_ms) = 0;
    virtual void AddBgmOffset(int offset_ms) = 0;
    virtual void SetBgmVolume(float volume) = 0;
    virtual void SetBgmMute(bool mute) = 0;
    virtual void SetEffcetVolume(float volume) = 0;
    virtual void StopAllMusic() = 0;
    virtual void HandleMusicByExit() = 0;
    // The run's clock, or null; it must outlive its installation.
    virtual void SetMusicClock(const IMusicClock* clock) = 0;
    // Any thread.
    virtual void PlayDrumPad(int wavIndex, Kessaro::EChannel channel, bool forceDefault) = 0;
    virtual void PlayClickSound(const Kessaro::CChip& chip) = 0;
};

// Sound files: every format libsndfile gives us loads as a sample and as a stream with the same
// length and sound; missing, empty and broken files give their error and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

TEST(AudioFiles, EachFormatLoadsAsSampleAndStream) {
    struct Case {
        const char* file;
        int format;
        int rate;
        double lengthToleranceMs;  // how far from the written 500 ms the decoded length may be
        const char* why;
    };
    const Case cases[] = {
        {"a.wav", audiotest::kWav16, 48000, 0.0, "wav at the output rate"},
        {"a.flac", audiotest::kFlac, 44100, 0.03, "flac at 44.1 kHz, converted"},
        {"a.ogg", audiotest::kOgg, 44100, 0.03, "ogg vorbis"},
        {"a.mp3", audiotest::kMp3, 44100, 60.0, "mp3: its length is what decodes, padding included"},
        {"a22.ogg", audiotest::kOgg, 22050, 0.05, "ogg at 22.05 kHz"},
        {"odd.wav", audiotest::kWav16, 44056, 0.03, "an uncommon rate, without a short phase cycle"},
    };
    using audiotest::kRate;
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        audiotest::WriteSine(dir / c.file, c.format, 440.0, 0.5, c.rate);
        audiotest::OfflineAudio audio;
        auto sample = audio.Load(dir / c.file, Sample);
        auto stream = audio.Load(dir / c.file, Stream);
        ASSERT_TRUE(sample && stream);
        EXPECT_EQ(sample->SampleRate(), kRate) << "samples are stored at the output rate";
        EXPECT_EQ(stream->SampleRate(), c.rate) << "streams keep their own";
        EXPECT_NEAR(sample->GetLengthMs(), 500.0, c.lengthToleranceMs + 0.03);
        EXPECT_NEAR(stream->GetLengthMs(), sample->GetLengthMs(), 0.05) << "both count decoded frames";
        for (const auto& sound : {sample, stream}) {
            auto channel = audio->PlaySound(sound);
            audio.Render(kRate / 10);
            const auto out = audiotest::Left(audio.Render(kRate / 4));
            EXPECT_NEAR(audiotest::ZeroCrossingHz(out, kRate), 440.0, 440.0 * 0.01);
            EXPECT_NEAR(audiotest::Rms(out), 0.5 / std::sqrt(2.0), 0.03);
            channel.Stop();
        }
    }
}

TEST(AudioFiles, BadFilesGiveAnErrorAndSilence) {
    testsupport::TempDir dir;
    audiotest::WriteSine(dir / "good.wav", audiotest::kWav16, 440.0, 0.1, 48000);
    audiotest::WriteSine(dir / "good.ogg", audiotest::kOgg, 440.0, 0.5, 44100);
    const std::string wav = testsupport::ReadFile(dir / "good.wav");
    const std::string ogg = testsupport::ReadFile(dir / "good.ogg");
    std::string garbage;
    for (int i = 0; i < 4000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    std::filesystem::create_directories(dir / "folder.wav");
    testsupport::WriteFile(dir / "empty.wav", "");
    testsupport::WriteFile(dir / "text.wav", "not a sound at all\n");
    testsupport::WriteFile(dir / "song.xa", garbage);
    testsupport::WriteFile(dir / "fmt.wav", wav.substr(0, 20));
    testsupport::WriteFile(dir / "header.wav", wav.substr(0, 44));
    testsupport::WriteFile(dir / "cut.ogg", ogg.substr(0, 60));

    struct Case {
        const char* file;
        AudioResult result;
        const char* why;
    };
    const Case cases[] = {
        {"missing.wav", AudioResult::ERR_FILE_NOTFOUND, "no file"},
        {"folder.wav", AudioResult::ERR_FILE_BAD, "a folder by that name"},
        {"empty.wav", AudioResult::ERR_FORMAT, "zero bytes"},
        {"text.wav", AudioResult::ERR_FORMAT, "text with a sound's extension"},
        {"song.xa", AudioResult::ERR_FORMAT, "a format we cannot decode"},
        {"fmt.wav", AudioResult::ERR_FILE_BAD, "a header cut inside its format chunk"},
        {"header.wav", AudioResult::ERR_FILE_BAD, "a header without one frame"},
        {"cut.ogg", AudioResult::ERR_FILE_BAD, "an ogg cut before its first page ends"},
    };
    audiotest::OfflineAudio audio;
    for (const auto& c : cases) {
        for (unsigned mode : {Sample, Stream}) {
            SCOPED_TRACE(std::string(c.why) + (mode == Stream ? " (stream)" : " (sample)"));
            const auto made = audio->CreateSound(dir / c.file, mode);
            EXPECT_EQ(made.result, c.result) << engine::ResultName(made.result);
            EXPECT_EQ(made.sound, nullptr);
            EXPECT_EQ(audio->PlaySound(made.sound).IsPlaying(), false);
        }
    }
    EXPECT_EQ(audiotest::Rms(audio.Render(1024)), 0.0);
    EXPECT_EQ(audio->GetChannelsPlaying(), 0);
    // The system is still fine after all of that.
    audio->PlaySound(audio.Load(dir / "good.wav", Sample));
    EXPECT_GT(audiotest::Rms(audio.Render(1024)), 0.3);
}

TEST(AudioFiles, CutAndDamagedFilesNeverCrashThePlayer) {
    // Every cut of each format, and each with bytes overwritten: the result is a sound or an error,
    // and whatever loads plays to its end.
    testsupport::TempDir dir;
    audiotest::OfflineAudio audio;
    for (auto [file, format] :
         {std::pair{"s.ogg", audiotest::kOgg}, std::pair{"s.mp3", audiotest::kMp3},
          std::pair{"s.flac", audiotest::kFlac}, std::pair{"s.wav", audiotest::kWav16}}) {
        audiotest::WriteSine(dir / file, format, 440.0, 0.3, 44100);
        const std::string bytes = testsupport::ReadFile(dir / file);
        for (int part = 1; part < 12; ++part) {
            const size_t at = bytes.size() * static_cast<size_t>(part) / 12;
            std::string damaged = bytes;
            for (size_t i = at; i < std::min(damaged.size(), at + 64); ++i)
                damaged[i] = static_cast<char>(i * 29);
            for (const std::string& variant : {bytes.substr(0, at), damaged}) {
                for (unsigned mode : {Sample, Stream}) {
                    SCOPED_TRACE(std::string(file) + " at " + std::to_string(at));
                    const std::vector<unsigned char> data(variant.begin(), variant.end());
                    const auto made = audio->CreateSoundFromMemory(data, mode);
                    EXPECT_EQ(made.result == AudioResult::OK, made.sound != nullptr);
                    if (!made.sound) continue;
                    auto channel = audio->PlaySound(made.sound);
                    for (int block = 0; block < 100 && channel.IsPlaying(); ++block) audio.Render(256);
                    EXPECT_FALSE(channel.IsPlaying()) << "plays to an end";
                }
            }
        }
    }
}

TEST(AudioFiles, ResultNamesReadLikeTheSoundLibrary) {
    EXPECT_STREQ(engine::ResultName(AudioResult::OK), "OK");
    EXPECT_STREQ(engine::ResultName(AudioResult::ERR_FILE_NOTFOUND), "ERR_FILE_NOTFOUND");
    EXPECT_STREQ(engine::ResultName(AudioResult::ERR_FORMAT), "ERR_FORMAT");
    EXPECT_STREQ(engine::ResultName(AudioResult::ERR_INVALID_HANDLE), "ERR_INVALID_HANDLE");
}

// Sound files: every format libsndfile gives us loads as a sample and as a stream with the same
// length and sound; missing, empty and broken files give their error and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/audio/Decoder.h"
#include "support/AudioFixtures.h"
#include "support/TestApp.h"

using engine::AudioResult;
using engine::SoundMode::Sample;
using engine::SoundMode::Stream;

// Files with known content are written to a temporary folder, loaded or decoded, and judged by
// measuring what comes out: length, pitch, level and delay. Broken input is made from good files
// by cutting or overwriting their bytes, so each kind of damage is repeatable. The offline audio
// renders only when asked, which lets a test count in frames exactly how far a sound has played.
// The later tests share a noise burst as a time mark and decode straight to samples, so that
// timing is compared at the file's own rate without the mixer between.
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
        // The added 0.03 ms is about 1.4 frames at 48 kHz and leaves room for rounding when the
        // rate is converted.
        EXPECT_NEAR(sample->GetLengthMs(), 500.0, c.lengthToleranceMs + 0.03);
        EXPECT_NEAR(stream->GetLengthMs(), sample->GetLengthMs(), 0.05) << "both count decoded frames";
        for (const auto& sound : {sample, stream}) {
            auto channel = audio->PlaySound(sound);
            // The first 0.1 s is rendered and dropped, which keeps the start of the sound, and the
            // fade of the channel stopped in the round before, out of the measurement. With the
            // 0.25 s measured next, 0.35 s of the 0.5 s are used, so the end is not reached.
            audio.Render(kRate / 10);
            const auto out = audiotest::Left(audio.Render(kRate / 4));
            // A wrong rate shows up as a wrong pitch: 44.1 kHz frames played unconverted at 48 kHz
            // would give about 479 Hz, far outside the 4.4 Hz allowed.
            EXPECT_NEAR(audiotest::ZeroCrossingHz(out, kRate), 440.0, 440.0 * 0.01);
            // A sine with peak 0.5 has an RMS of about 0.354, so 0.324 to 0.384 passes.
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
    // The bytes come from a formula (11, 48, 85 and so on), so the garbage is the same in each
    // run.
    for (int i = 0; i < 4000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    std::filesystem::create_directories(dir / "folder.wav");
    testsupport::WriteFile(dir / "empty.wav", "");
    testsupport::WriteFile(dir / "text.wav", "not a sound at all\n");
    testsupport::WriteFile(dir / "song.xa", garbage);
    // The RIFF header takes 12 bytes and the format chunk's id and size 8 more, so the cut falls
    // before the format's own fields.
    testsupport::WriteFile(dir / "fmt.wav", wav.substr(0, 20));
    // A plain PCM header is 44 bytes long, so this keeps a complete description of the sound and
    // none of its samples.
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
    // One system takes all the bad files in turn, so anything a failed load left behind would show
    // in the checks after the loop.
    audiotest::OfflineAudio audio;
    for (const auto& c : cases) {
        for (unsigned mode : {Sample, Stream}) {
            SCOPED_TRACE(std::string(c.why) + (mode == Stream ? " (stream)" : " (sample)"));
            const auto made = audio->CreateSound(dir / c.file, mode);
            EXPECT_EQ(made.result, c.result) << engine::ResultName(made.result);
            EXPECT_EQ(made.sound, nullptr);
            // The sound is null here: playing it has to give back a channel that is not playing.
            EXPECT_EQ(audio->PlaySound(made.sound).IsPlaying(), false);
        }
    }
    EXPECT_EQ(audiotest::Rms(audio.Render(1024)), 0.0);
    EXPECT_EQ(audio->GetChannelsPlaying(), 0);
    // The system is still fine after all of that.
    audio->PlaySound(audio.Load(dir / "good.wav", Sample));
    // The good tone's RMS is about 0.35, and 1024 frames are about 21 ms, well inside its 0.1 s.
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
            // Eleven places, at each twelfth of the file: with 12000 bytes, part 3 cuts at 3000,
            // and the damaged copy differs in bytes 3000 to 3063. The min keeps the overwrite
            // inside a short file.
            const size_t at = bytes.size() * static_cast<size_t>(part) / 12;
            std::string damaged = bytes;
            for (size_t i = at; i < std::min(damaged.size(), at + 64); ++i)
                damaged[i] = static_cast<char>(i * 29);
            for (const std::string& variant : {bytes.substr(0, at), damaged}) {
                for (unsigned mode : {Sample, Stream}) {
                    SCOPED_TRACE(std::string(file) + " at " + std::to_string(at));
                    const std::vector<unsigned char> data(variant.begin(), variant.end());
                    const auto made = audio->CreateSoundFromMemory(data, mode);
                    // Either outcome is accepted, but the two must agree: OK comes with a sound,
                    // and an error comes with none.
                    EXPECT_EQ(made.result == AudioResult::OK, made.sound != nullptr);
                    if (!made.sound) continue;
                    auto channel = audio->PlaySound(made.sound);
                    // The limit of 100 blocks is 25600 frames, about 0.53 s for a tone of 0.3 s. A
                    // channel that never ended would fail the check below instead of hanging the
                    // test.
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

namespace {

// Two seconds of silence with a burst of noise at 0.5 s: where it lands tells the delay.
std::vector<float> Burst(int rate, double seconds = 2.0, double at = 0.5) {
    // The burst lasts a tenth of a second and must fit: at plus 0.1 may not exceed seconds, or the
    // writes below would run past the end. At 44100 Hz the default burst fills samples 22050 to
    // 26459.
    std::vector<float> pcm(static_cast<size_t>(seconds * rate), 0.0f);
    const int length = rate / 10;
    const auto start = static_cast<size_t>(at * rate);
    // The fixed seed gives the same burst each time. Noise is used because it lines up with itself
    // at one delay only, while a steady tone would match again after each period.
    unsigned noise = 12345;
    for (int i = 0; i < length; ++i) {
        noise = noise * 1103515245u + 12345u;
        // The window rises from 0 to 1 in the middle and falls back, so the burst has no hard
        // edges.
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / length);
        // The shift binds before the mask, leaving 15 bits, 0 to 32767; divided and shifted down,
        // that is noise from -0.5 to just under 0.5.
        pcm[start + static_cast<size_t>(i)] =
            static_cast<float>(window * (static_cast<int>(noise >> 16 & 0x7FFF) / 32768.0 - 0.5));
    }
    return pcm;
}

// Decodes a whole file held in memory, and the name is what messages about it are matched by. On
// failure it records the error and returns no samples, so the caller's length checks fail as well.
std::vector<float> DecodeAll(const std::string& bytes, const std::string& name = "test") {
    auto data = std::make_shared<const std::vector<unsigned char>>(bytes.begin(), bytes.end());
    auto opened = engine::Decoder::Open(data, true, name);
    EXPECT_EQ(opened.result, AudioResult::OK) << engine::ResultName(opened.result);
    if (!opened.decoder) return {};
    // With one channel a sample is a frame, which is why callers may take the size of the result
    // as the length in frames.
    EXPECT_EQ(opened.decoder->Channels(), 1);
    return opened.decoder->ReadAll();
}

}  // namespace

TEST(AudioFiles, AnMp3StartsOnTimeAndPlaysToItsEnd) {
    // LAME writes an Info frame with its delay and padding; files made by other tools may lack it.
    struct Case {
        int bitrateMode;
        bool infoFrame;
        const char* why;
    };
    const Case cases[] = {
        {SF_BITRATE_MODE_CONSTANT, true, "constant bitrate, with the Info frame: gapless"},
        {SF_BITRATE_MODE_CONSTANT, false, "constant bitrate without it: it started 25 ms late"},
        {SF_BITRATE_MODE_VARIABLE, true, "variable bitrate, with the Xing frame: gapless"},
        {SF_BITRATE_MODE_VARIABLE, false, "variable bitrate without it: only 0.48 s of 2 s decoded"},
    };
    constexpr int kMp3Rate = 44100;
    const auto original = Burst(kMp3Rate);
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto file = dir / "song.mp3";
        {
            SF_INFO info{};
            info.samplerate = kMp3Rate;
            info.channels = 1;
            info.format = audiotest::kMp3;
            SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
            ASSERT_TRUE(out);
            // A copy, since sf_command takes a pointer to data it could change and the case is
            // const. The mode has to be set before the first samples are written.
            int mode = c.bitrateMode;
            sf_command(out, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
            sf_writef_float(out, original.data(), static_cast<sf_count_t>(original.size()));
            // Closing finishes the file, so it must come before the bytes are read back.
            sf_close(out);
        }
        std::string bytes = testsupport::ReadFile(file);
        if (!c.infoFrame) {
            const std::string stripped = audiotest::WithoutInfoFrame(bytes);
            // If nothing were removed, the case would quietly repeat the one with the frame and
            // prove nothing.
            ASSERT_LT(stripped.size(), bytes.size()) << "the file had an Info frame to take out";
            bytes = stripped;
        }
        const auto decoded = DecodeAll(bytes);
        const auto frames = static_cast<double>(decoded.size());
        if (c.infoFrame) {
            EXPECT_EQ(frames, static_cast<double>(original.size())) << "exactly what was encoded";
        } else {
            // The padding at the end is not known without the frame; the whole song is there.
            EXPECT_GE(frames, static_cast<double>(original.size()) - 1);
            // An MPEG-1 Layer III frame holds 1152 samples, so up to two frames of padding may
            // remain: 88199 to 90504 frames for the 88200 written.
            EXPECT_LE(frames, static_cast<double>(original.size()) + 2 * 1152);
        }
        const double delayMs = audiotest::DelayFrames(original, decoded, kMp3Rate / 20) * 1000.0 / kMp3Rate;
        // One millisecond is about 44 frames here; a start 25 ms late would be off by about 1100.
        EXPECT_NEAR(delayMs, 0.0, 1.0) << "the burst is heard where it was written";
    }
}

TEST(AudioFiles, ADamagedOggPlaysWhatDecodesOnTimeAndSaysSoOnce) {
    testsupport::TestApp app;  // captures the log
    constexpr int kOggRate = 44100;
    // A tone with some noise (so that the file has pages of about 0.4 s), and a burst at 2.5 s.
    auto song = Burst(kOggRate, 3.0, 2.5);
    unsigned noise = 777;
    for (size_t i = 0; i < song.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        song[i] +=
            0.2f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kOggRate)) +
            0.05f * (static_cast<float>(noise >> 16 & 0x7FFF) / 32768.0f - 0.5f);
    }
    testsupport::TempDir dir;
    audiotest::WriteSound(dir / "song.ogg", audiotest::kOgg, kOggRate, 1, static_cast<int>(song.size()),
                          [&](int i, int) { return song[static_cast<size_t>(i)]; });
    std::string bytes = testsupport::ReadFile(dir / "song.ogg");
    // A stretch in the middle of the file is overwritten, as a bad copy or a bad disk leaves it.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(i * 29);
    testsupport::WriteFile(dir / "damaged.ogg", bytes);

    // Decoded, the song keeps its length: what was lost is silence, and what follows is on time.
    const auto decoded = DecodeAll(bytes, "damaged.ogg");
    // The tolerance is 441 frames, or 10 ms, out of 132300. Leaving out a lost page of about 0.4 s
    // would shorten the song far more than that.
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(song.size()), 0.01 * kOggRate);
    const std::vector<float> tail(song.begin() + static_cast<std::ptrdiff_t>(2 * kOggRate), song.end());
    // The start is held to the decoded length, so a result shorter than 2 s gives an empty tail
    // and not an iterator past the end.
    const std::vector<float> heardTail(
        decoded.begin() + std::min<std::ptrdiff_t>(2 * kOggRate, static_cast<std::ptrdiff_t>(decoded.size())),
        decoded.end());
    EXPECT_NEAR(audiotest::DelayFrames(tail, heardTail, kOggRate / 50) * 1000.0 / kOggRate, 0.0, 0.1)
        << "the part after the damage is on time";

    // Played as music, twice: it sounds to its end, and the damage is reported once.
    audiotest::OfflineAudio audio;
    // Loaded once and played twice, so a report made at each play would be counted twice.
    auto stream = audio.Load(dir / "damaged.ogg", Stream);
    ASSERT_TRUE(stream);
    for (int round = 0; round < 2; ++round) {
        auto channel = audio->PlaySound(stream);
        // The extra 0.1 s takes the channel past the end of the 3 s song, as the check on
        // IsPlaying needs.
        const auto out = audiotest::Left(audio.RenderSeconds(3.1));
        // The half second measured runs from 2.1 to 2.6 s, after the damage. The tone alone, with
        // peak 0.2, has an RMS of about 0.14 there, while silence would give 0.
        EXPECT_GT(audiotest::Rms(
                      std::vector<float>(out.end() - audiotest::kRate, out.end() - audiotest::kRate / 2)),
                  0.1)
            << "the end of the song sounds";
        EXPECT_FALSE(channel.IsPlaying());
    }
    int reports = 0;
    for (const auto& line : app.LogCapture().Lines()) {
        if (line.text.find("damaged.ogg is damaged") != std::string::npos) ++reports;
    }
    EXPECT_EQ(reports, 2) << "once for the decoding above, once for the stream";
}

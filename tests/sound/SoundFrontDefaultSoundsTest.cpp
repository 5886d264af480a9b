// The sound front's set-up and built-in sounds: the groups, the working copies made from the
// package once, the tone quality, and files that are missing, empty, broken or cannot be copied.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "SoundFrontFixture.h"
#include "core/LocalConfig.h"

using fronttest::FrontApp;
using Kessaro::EChannel;
namespace fs = std::filesystem;

namespace {

// Starts the sound front over a package of default sounds and checks both what is copied to the
// working folder and what is then loaded under each key. The tone quality picks the drum folder,
// and the interface sounds lie beside it. Tests mostly recognise the source of a loaded sound by
// its length, because the folders' files are given different ones. Settings are static, so a test
// changes them before the start that should see them.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    // A folder that was never made counts as empty; the iterator would throw on it.
    if (!fs::is_directory(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    // The iterator gives no fixed order, and the tests compare whole lists. Sorting goes by
    // character code, so Click.wav comes before Click1.ogg.
    std::sort(names.begin(), names.end());
    return names;
}

double LengthOf(FmodMusicManager& front, const char* key) {
    auto sound = front.DefaultSound(key);
    // -1 matches no real length, so a missing sound fails the comparison instead of crashing the
    // test.
    return sound ? sound->GetLengthMs() : -1;
}

// Caps the size of files this process writes, as a full storage would, for the scope.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the cap then fails with EFBIG
        rlimit cap = m_Old;
        // Lowers the soft limit and leaves the hard one, so the destructor may raise it again
        // without privileges. The signal is already ignored here, since by default it would end
        // the process.
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        // The limit is lifted before the old handler returns, so no write in between can meet the
        // cap with the signal active.
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = nullptr;
};

}  // namespace

TEST(SoundFrontDefaults, FirstStartMakesTheGroupsAndCopiesTheChosenToneFolder) {
    FrontApp app;
    auto& front = app.Start();
    EXPECT_EQ(FmodMusicManager::Instance(), &front);
    EXPECT_EQ(front.CurrentToneQuality(), "22kHz");

    const std::vector<std::string> interface = {"Cancel.ogg", "Change.ogg", "Click.wav", "Click1.ogg",
                                                "Click2.ogg", "Msg.mp3",    "Select.mp3"};
    // Subfolders are not listed, so these are the interface files alone, without the drums.
    EXPECT_EQ(FilesIn(app.Working()), interface);
    EXPECT_EQ(FilesIn(app.Working() / "Drum1").size(), 12u);
    EXPECT_FALSE(fs::exists(app.Working() / "Drum2"));
    // The seven interface files and the twelve drums.
    EXPECT_EQ(front.DefaultSoundCount(), 19u);
    for (const auto& [key, file] : LocalConfig::DefaultSoundTable()) {
        SCOPED_TRACE(std::string(key));
        auto sound = front.DefaultSound(key);
        ASSERT_TRUE(sound);
        EXPECT_FALSE(sound->IsStream()) << "default sounds are decoded whole";
    }
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), fronttest::kDrum1Ms);

    struct Group {
        engine::ChannelGroupPtr group;
        const char* name;
        float volume;
    };
    for (const auto& g :
         {Group{front.NoteGroup(), "noteGroup", 1.0f}, Group{front.EffectGroup(), "effectGroup", 0.2f},
          Group{front.ClickGroup(), "clickGroup", 1.0f}, Group{front.PreviewGroup(), "previewGroup", 1.0f}}) {
        SCOPED_TRACE(g.name);
        ASSERT_TRUE(g.group);
        EXPECT_EQ(g.group->Name(), g.name);
        EXPECT_FLOAT_EQ(g.group->GetVolume(), g.volume);
    }
    EXPECT_FALSE(front.MusicGroup()) << "made at the first music start";
    EXPECT_EQ(front.System().GetChannelsPlaying(), 0);
}

TEST(SoundFrontDefaults, LaterStartsKeepTheCopiesAndOnlyRestoreMissingOnes) {
    FrontApp app;
    app.Start();
    app.Stop();
    EXPECT_EQ(FmodMusicManager::Instance(), nullptr);
    // A newer package does not replace a copy; a deleted copy comes back.
    audiotest::WriteLevel(app.Packaged() / "Drum1" / "Snare.ogg", 30, 0.5f);
    audiotest::WriteLevel(app.Packaged() / "Drum1" / "Tom1.ogg", 30, 0.5f);
    // Tom1.ogg is the file behind the HighTom key checked below.
    fs::remove(app.Working() / "Drum1" / "Tom1.ogg");

    auto& front = app.Start();
    EXPECT_EQ(front.DefaultSoundCount(), 19u);
    // The package now holds 30 ms versions of both files. The snare keeps its first length because
    // its copy was still there, while the deleted tom is copied afresh and takes the new one.
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), fronttest::kDrum1Ms);
    EXPECT_DOUBLE_EQ(LengthOf(front, "HighTom"), 30.0);
}

TEST(SoundFrontDefaults, ToneQualityChoosesTheDrumFolderAndReloadsOnlyOnAChange) {
    FrontApp app;
    LocalConfig::toneQuality = "11kHz";
    auto& front = app.Start();
    // 11kHz stands for Drum2, and the interface sounds are the same for either tone.
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), fronttest::kDrum2Ms);
    EXPECT_DOUBLE_EQ(LengthOf(front, "Click1"), fronttest::kEffectMs);
    EXPECT_FALSE(fs::exists(app.Working() / "Drum1"));

    // The first play run asks for "22kHz".
    front.LoadDefaultSound(std::string("22kHz"));
    EXPECT_EQ(front.CurrentToneQuality(), "22kHz");
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), fronttest::kDrum1Ms);
    // Held to compare pointers: a reload from the same folder would give the same length but
    // another sound object.
    const auto snare = front.DefaultSound("Snare");
    front.LoadDefaultSound(std::string("22kHz"));
    EXPECT_EQ(front.DefaultSound("Snare"), snare) << "the same tone again loads nothing";

    // An unknown tone is refused before it is remembered, so the known ones still switch.
    front.LoadDefaultSound(std::string("44kHz"));
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "Unknown tone quality: 44kHz"));
    EXPECT_EQ(front.CurrentToneQuality(), "22kHz");
    EXPECT_EQ(front.DefaultSound("Snare"), snare);

    // The tone screen starts the copy-and-load task itself: the remembered tone stays.
    front.StartCoroutine(front.LoadDefaultSoundAndroid("Drum2"));
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), fronttest::kDrum2Ms);
    EXPECT_EQ(front.CurrentToneQuality(), "22kHz");
    // The request is compared with the remembered tone, not with the folder in use, so it counts
    // as no change and Drum2 stays loaded.
    front.LoadDefaultSound(std::string("22kHz"));
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), fronttest::kDrum2Ms) << "22kHz was the last tone asked for";
}

TEST(SoundFrontDefaults, AFailedCopyLeavesNoPartFileAndKeepsTheSoundsLoadedBefore) {
    FrontApp app;
    auto& front = app.Start();
    const auto snare = front.DefaultSound("Snare");
    ASSERT_TRUE(snare);
    // Drum2's snare is larger than the storage allows; the drums copied before it stay.
    audiotest::WriteLevel(app.Packaged() / "Drum2" / "Snare.ogg", 2000, 0.5f);
    {
        // Scoped to the load, so the checks and the second run below work without the cap.
        FileSizeCap cap(64 * 1024);
        front.LoadDefaultSound(std::string("11kHz"));
    }
    const auto drum2 = FilesIn(app.Working() / "Drum2");
    EXPECT_EQ(std::count(drum2.begin(), drum2.end(), "Snare.ogg"), 0);
    EXPECT_EQ(std::count(drum2.begin(), drum2.end(), "Bass Drum.ogg"), 1);
    // Part files are recognised by a leading dot in their name.
    for (const auto& name : drum2) EXPECT_NE(name.front(), '.') << "a temporary file was left: " << name;
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "could not be copied"));
    // The same object, not merely one of equal length: a copy that fails midway replaces nothing,
    // and the full earlier set remains playable.
    EXPECT_EQ(front.DefaultSound("Snare"), snare);
    EXPECT_EQ(front.DefaultSoundCount(), 19u);

    // With room again, the next run of the task completes the folder.
    front.StartCoroutine(front.LoadDefaultSoundAndroid("Drum2"));
    EXPECT_EQ(FilesIn(app.Working() / "Drum2").size(), 12u);
    // The length of the oversized snare, so the file that failed before has now arrived whole.
    EXPECT_DOUBLE_EQ(LengthOf(front, "Snare"), 2000.0);
}

TEST(SoundFrontDefaults, MissingEmptyAndBrokenFilesAreLoggedAndPlayNothing) {
    FrontApp app;
    struct Case {
        const char* file;
        const char* key;
        EChannel channel;
        const char* log;
        const char* why;
    };
    const Case cases[] = {
        {"Drum1/Snare.ogg", "Snare", EChannel::Snare, "Default sound not found", "not in the package"},
        {"Drum1/Tom1.ogg", "HighTom", EChannel::HighTom, "Default sound not found",
         "an empty package file is not copied"},
        {"Drum1/Crash1.ogg", "Cymbal", EChannel::Cymbal, "Sound file could not be loaded", "not a sound"},
        {"Drum1/Ride.ogg", "RideCymbal", EChannel::RideCymbal, "Sound file could not be loaded",
         "a header cut short"},
    };
    // The package is damaged before the start, so the very first copy meets these files. Two cases
    // fail at the copy and two when the copied file is loaded, which is why there are two log
    // messages.
    fs::remove(app.Packaged() / cases[0].file);
    testsupport::WriteFile(app.Packaged() / cases[1].file, "");
    testsupport::WriteFile(app.Packaged() / cases[2].file, "this is no sound at all, only words");
    // The first 30 bytes of a real sound: it begins properly and then breaks off.
    testsupport::WriteFile(app.Packaged() / cases[3].file,
                           testsupport::ReadFile(app.Packaged() / "Drum1" / "Tom2.ogg").substr(0, 30));

    auto& front = app.Start();
    // Nineteen less the four damaged ones; one bad file does not keep the others from loading.
    EXPECT_EQ(front.DefaultSoundCount(), 15u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(front.DefaultSound(c.key));
        EXPECT_TRUE(app.Logged(engine::LogType::Error, c.log));
        // Hitting a pad whose sound is missing must leave no voice behind, which is checked after
        // the loop.
        front.PlayDrumPad(-1, c.channel, false);
    }
    EXPECT_TRUE(front.Voices().empty());
    EXPECT_EQ(audiotest::Rms(app.Render(audiotest::kBlock)), 0.0);
    EXPECT_FALSE(front.CreateSound((app.Working() / "Nothing.ogg").string(), engine::SoundMode::Sample));
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "ERR_FILE_NOTFOUND"));
}

TEST(SoundFrontDefaults, SettingsWithoutTablesFallBackToTheBuiltInSounds) {
    FrontApp app;
    // A settings file from before the tables existed, and one whose file name leaves the folder.
    LocalConfig::quality.reset();
    LocalConfig::defaultEffect = core::StringList{};
    LocalConfig::defaultSound = core::StringMap{};
    auto& front = app.Start();
    EXPECT_EQ(front.DefaultSoundCount(), 19u);
    EXPECT_TRUE(front.DefaultSound("Msg"));
    app.Stop();

    // Fills the tables again, so the snare is the one bad entry in the second start.
    LocalConfig::Init();
    (*LocalConfig::defaultSound)["Snare"] = "../../../Snare.ogg";
    auto& again = app.Start();
    // The fallback serves empty tables, not single entries: a refused file name leaves its key
    // without a sound, and 18 of 19 remain.
    EXPECT_FALSE(again.DefaultSound("Snare"));
    EXPECT_EQ(again.DefaultSoundCount(), 18u);
    EXPECT_TRUE(app.Logged(engine::LogType::Error, "outside its folder"));
}

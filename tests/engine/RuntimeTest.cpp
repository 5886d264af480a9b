// The runtime's objects, components and scenes, its log file and preferences, and the data
// folder: the life cycle of a component, faults that stay inside one component, and destruction
// that waits for the end of the frame whatever calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "support/TestApp.h"

namespace {

using Calls = std::vector<std::string>;

// Its calls outlive the runtime in each test: OnDestroy still writes when the test app goes.
struct Recorder : engine::Component {
    Calls* calls;
    std::string tag;
    Recorder(Calls* c, std::string t) : calls(c), tag(std::move(t)) {}
    // Each call is appended as tag and method in one shared list, so a test can compare the order
    // across several components. FixedUpdate is recorded as ".Fixed".
    void Awake() override { calls->push_back(tag + ".Awake"); }
    void Start() override { calls->push_back(tag + ".Start"); }
    void Update() override { calls->push_back(tag + ".Update"); }
    void FixedUpdate() override { calls->push_back(tag + ".Fixed"); }
    void OnDestroy() override { calls->push_back(tag + ".OnDestroy"); }
};

struct Thrower : engine::Component {
    // Throws on every call, not just the first, so the tests also see what happens in the frames
    // after a fault.
    void Update() override { throw std::runtime_error("update broke"); }
    void FixedUpdate() override { throw std::runtime_error("fixed broke"); }
};

// Runs `fn` from the chosen per-frame call, once.
struct Hook : engine::Component {
    std::function<void(Hook&)> onUpdate, onFixed, onDestroy;
    // Shared by onUpdate and onFixed: if a test set both, only the first to run would fire.
    // onDestroy does not use it.
    bool fired = false;
    void Update() override {
        // The function is tested first, so an empty one does not use up the flag. exchange sets
        // the flag before the call, so the function does not run again even if it throws.
        if (onUpdate && !std::exchange(fired, true)) onUpdate(*this);
    }
    void FixedUpdate() override {
        if (onFixed && !std::exchange(fired, true)) onFixed(*this);
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy(*this);
    }
};

bool Has(const Calls& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace

TEST(Runtime, AwakeAtOnceAndStartBeforeAComponentsFirstStep) {
    Calls calls;
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& go = rt.CreateObject("go");
    go.AddComponent<Recorder>(&calls, "a");
    // Awake runs inside AddComponent, before any frame.
    EXPECT_EQ(calls, Calls{"a.Awake"});

    app.Step(0.025);  // the first frame has no fixed step
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.Start", "a.Update"}));

    calls.clear();
    go.AddComponent<Recorder>(&calls, "b");
    app.Step(0.025);
    // Start comes just before a component's own first step, not at the head of the frame: a.Fixed
    // runs before b.Start. All fixed steps come before the first Update.
    EXPECT_EQ(calls, (Calls{"b.Awake", "a.Fixed", "b.Start", "b.Fixed", "a.Update", "b.Update"}));

    calls.clear();
    go.SetActive(false);
    app.Step(0.025);
    EXPECT_TRUE(calls.empty());
    go.SetActive(true);
    app.Step(0.025);
    // Making the object active again resumes the steps without a second Awake or Start.
    EXPECT_EQ(calls, (Calls{"a.Fixed", "b.Fixed", "a.Update", "b.Update"}));
    // With two components of one type, GetComponent gives the one added first.
    EXPECT_EQ(go.GetComponent<Recorder>()->tag, "a");
}

TEST(Runtime, AFaultInOneComponentIsLoggedAndTheOthersStillRun) {
    Calls calls;
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& first = rt.CreateObject("first");
    first.AddComponent<Thrower>();
    // Added after the thrower on the same object, so it would be skipped if a fault ended the
    // object's turn. The object "second" covers the same for later objects.
    first.AddComponent<Recorder>(&calls, "sibling");
    rt.CreateObject("second").AddComponent<Recorder>(&calls, "other");
    app.Step(0.025);
    // A second frame is needed because the first has no fixed step. It also shows that a fault in
    // one frame does not stop the updates of the next.
    app.Step(0.025);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sibling.Update"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "other.Update"), 2);
    EXPECT_TRUE(Has(calls, "sibling.Fixed"));
    EXPECT_TRUE(Has(calls, "other.Fixed"));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "first.Update: update broke"));
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "first.FixedUpdate: fixed broke"));
}

TEST(Runtime, DestroyWaitsForTheEndOfTheFrameAndEndsTheComponentsWork) {
    Calls calls;
    int invoked = 0, taskRuns = 0;
    Calls outside;
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    auto& victim = rt.CreateObject("victim");
    auto& rec = victim.AddComponent<Recorder>(&calls, "victim");
    // Due at 0.05, after the frame of 0.01 that destroys the victim but well within the 0.2
    // stepped later, so it would fire if destruction did not cancel it.
    rec.Invoke(0.05, [&] { ++invoked; });
    // The counter is passed as a parameter, not captured. A coroutine keeps its parameters in its
    // own frame, while captures live in the lambda object, which is a temporary that is gone after
    // this statement.
    rec.StartCoroutine([](int& runs) -> engine::Task {
        for (;;) {
            co_await engine::NextFrame();
            ++runs;
        }
    }(taskRuns));
    // Starts as true so that the check below fails if the hook never runs.
    bool destroyedAtOnce = true;
    auto& killer = rt.CreateObject("killer").AddComponent<Hook>();
    killer.onUpdate = [&](Hook&) {
        // The object is marked and can no longer be found at once, but it still exists, so the
        // reference stays usable and OnDestroy has not yet run.
        rt.Destroy(victim);
        EXPECT_TRUE(victim.IsDestroyed());
        EXPECT_EQ(rt.Find("victim"), nullptr);
        destroyedAtOnce = Has(calls, "victim.OnDestroy");
    };
    app.Step(0.01);
    EXPECT_FALSE(destroyedAtOnce);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "victim.OnDestroy"), 1);
    // The coroutine may have run during the frame that destroyed its owner, so the test compares
    // with the count from here instead of with zero.
    const int runsBefore = taskRuns;
    app.StepFor(0.2);
    EXPECT_EQ(invoked, 0);
    EXPECT_EQ(taskRuns, runsBefore);
    // The task itself is gone from the loop, not merely idle.
    EXPECT_EQ(rt.Loop().Tasks().Count(), 0u);

    auto& late = rt.CreateObject("late");
    // Records into a list of its own, so the whole life of this object can be compared exactly.
    late.AddComponent<Recorder>(&outside, "late");
    rt.Destroy(late);  // between frames: at once
    EXPECT_EQ(outside, (Calls{"late.Awake", "late.OnDestroy"}));
    EXPECT_EQ(rt.Find("late"), nullptr);
}

TEST(Runtime, DestroyOrLoadFromAFixedUpdateWaitsForTheEndOfTheFrame) {
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "a scene load" : "a destroy");
        Calls calls;
        testsupport::TestApp app;
        auto& rt = app.Runtime();
        rt.RegisterScene("Next", [](engine::Runtime&) {});
        auto& go = rt.CreateObject("self");
        auto& hook = go.AddComponent<Hook>();
        go.AddComponent<Recorder>(&calls, "sibling");
        // The function runs inside the very component it destroys, and a sibling still waits for
        // its turn in the same step. Freeing the object at once would pull both away from the
        // running loop.
        hook.onFixed = [&](Hook& h) {
            if (load) {
                h.runtime().LoadScene("Next");
            } else {
                h.runtime().Destroy(h.gameObject());
            }
        };
        // This first frame has no fixed step, so the hook fires in the next one.
        app.Step(0.01);  // starts the components
        app.Step(0.025);
        EXPECT_EQ(rt.Find("self"), nullptr);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "sibling.OnDestroy"), 1);
    }
}

TEST(Runtime, ALoadedSceneReplacesAllButTheKeptObjects) {
    Calls calls;
    bool oldGoneBeforeSetUp = false;
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    rt.RegisterScene("Game", [&](engine::Runtime& r) {
        // Worked out inside the set-up function, the one place that can tell whether the old
        // objects were already gone when the new scene began.
        oldGoneBeforeSetUp = r.Find("drop") == nullptr && Has(calls, "drop.OnDestroy");
        r.CreateObject("fromScene");
    });
    rt.RegisterScene("Bad", [](engine::Runtime&) { throw std::runtime_error("broken"); });
    auto& keep = rt.CreateObject("keep");
    keep.DontDestroyOnLoad();
    keep.AddComponent<Recorder>(&calls, "keep");
    rt.CreateObject("drop").AddComponent<Recorder>(&calls, "drop");
    auto& loader = rt.CreateObject("loader").AddComponent<Hook>();
    loader.onUpdate = [&](Hook&) {
        rt.LoadScene("Game");
        EXPECT_NE(rt.Find("drop"), nullptr) << "nothing changes before the end of the frame";
        // The active scene has no name until a first load is carried out, and LoadScene within a
        // frame just notes the request.
        EXPECT_EQ(rt.ActiveScene(), "");
    };
    app.Step(0.01);
    EXPECT_TRUE(oldGoneBeforeSetUp);
    EXPECT_EQ(rt.ActiveScene(), "Game");
    EXPECT_EQ(rt.Find("drop"), nullptr);
    EXPECT_EQ(rt.Find("loader"), nullptr);
    EXPECT_NE(rt.Find("keep"), nullptr);
    EXPECT_NE(rt.Find("fromScene"), nullptr);
    EXPECT_FALSE(Has(calls, "keep.OnDestroy"));

    // Called between frames, so the load is carried out at once. An unknown name is logged, yet
    // the objects of the old scene still go.
    rt.LoadScene("Nowhere");
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Error, "scene not registered: Nowhere"));
    EXPECT_EQ(rt.Find("fromScene"), nullptr);
    // An exception from the set-up is logged and does not reach the caller of LoadScene. The last
    // Step shows that the runtime still works afterwards.
    rt.LoadScene("Bad");
    EXPECT_TRUE(app.LogCapture().Contains(engine::LogType::Exception, "scene Bad: broken"));
    EXPECT_NE(rt.Find("keep"), nullptr);
    app.Step(0.01);
}

TEST(Runtime, AnOnDestroyThatDestroysOrLoadsDuringASweepIsSafe) {
    Calls calls;
    int setUps = 0;
    testsupport::TestApp app;
    auto& rt = app.Runtime();
    rt.RegisterScene("Game", [&](engine::Runtime&) { ++setUps; });
    rt.RegisterScene("Other", [&](engine::Runtime&) { ++setUps; });
    auto& kept = rt.CreateObject("kept");
    kept.DontDestroyOnLoad();
    kept.AddComponent<Recorder>(&calls, "kept");
    rt.CreateObject("a").AddComponent<Recorder>(&calls, "a");
    rt.CreateObject("b").AddComponent<Recorder>(&calls, "b");
    // The last object, swept first, takes the kept one with it and asks for another scene.
    rt.CreateObject("c").AddComponent<Hook>().onDestroy = [&](Hook& h) {
        // Removes an object the sweep would have spared, while the sweep is still going through
        // the objects. The load asked for next must wait until the running one is done.
        h.runtime().Destroy(kept);
        h.runtime().LoadScene("Other");
    };
    // No frame is running, so the sweep and both loads have finished when this returns.
    rt.LoadScene("Game");
    for (const char* tag : {"a", "b", "kept"}) {
        // Exactly one OnDestroy each: the nested calls must neither skip "a" and "b" nor destroy
        // "kept" twice.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(tag) + ".OnDestroy"), 1) << tag;
    }
    EXPECT_EQ(rt.Find("kept"), nullptr);
    // Both scenes are set up: the nested request does not cancel the load it came from, and the
    // scene asked for last ends up active.
    EXPECT_EQ(setUps, 2);
    EXPECT_EQ(rt.ActiveScene(), "Other");
    app.Step(0.01);
}

TEST(Runtime, OnlyOneRuntimeExistsAtATime) {
    testsupport::TestApp app;
    EXPECT_EQ(&engine::Runtime::Current(), &app.Runtime());
    EXPECT_THROW(engine::Runtime second{engine::RuntimeOptions{}}, std::logic_error);
    // The failed construction must leave the running runtime registered as the current one.
    EXPECT_EQ(engine::Runtime::TryCurrent(), &app.Runtime());
}

TEST(Runtime, WritesItsLogFileOrCarriesOnWithoutOne) {
    testsupport::TempDir dir;
    auto capture = std::make_shared<engine::CapturingLogSink>();
    // Registered outside the loop, so it is there before each runtime starts and catches the error
    // logged when a file cannot be opened.
    engine::ScopedLogSink scope(capture);
    testsupport::WriteFile(dir / "plain", "x");
    struct Case {
        std::filesystem::path logFile;
        bool opens;
        const char* why;
    };
    const Case cases[] = {
        {dir / "logs" / "deep" / "app.log", true, "its folders are made"},
        {dir / "plain" / "app.log", false, "below a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        capture->Clear();
        {
            engine::RuntimeOptions o;
            o.clock = std::make_unique<engine::FakeClock>();
            o.logFile = c.logFile;
            // The inner block ends the runtime before the next line is logged, so that line must
            // not reach the file.
            engine::Runtime rt(std::move(o));
            engine::Log::Info("while running");
            rt.Step(0.01);
        }
        engine::Log::Info("after the runtime");
        bool notOpened = false;
        for (const auto& line : capture->Lines()) {
            notOpened |=
                line.type == engine::LogType::Error && line.text.rfind("log file not opened: ", 0) == 0;
        }
        // The error is expected in exactly the case where the file does not open. The runtime must
        // still start and step without it.
        EXPECT_EQ(notOpened, !c.opens);
        const auto text = testsupport::ReadFile(c.logFile);
        // Compares "found" with "opens", so one check covers both cases: the line is in the file
        // when it opened, and there is no such line otherwise.
        EXPECT_EQ(text.find("[Log] while running") != std::string::npos, c.opens) << text;
        EXPECT_EQ(text.find("after the runtime"), std::string::npos);
    }
}

TEST(Runtime, SavesChangedPreferencesAtTheEndOfAFrameAndAtTheEnd) {
    testsupport::TempDir dir;
    const auto file = dir / "prefs.json";
    {
        engine::RuntimeOptions o;
        o.clock = std::make_unique<engine::FakeClock>();
        o.preferences = std::make_unique<engine::JsonFilePreferenceStore>(file);
        engine::Runtime rt(std::move(o));
        // Changes a preference in every frame, so each frame's end has something to save.
        rt.Loop().AddUpdate([&] { rt.Prefs().SetInt("frames", static_cast<int>(rt.Loop().FrameCount())); });
        rt.Step(0.01);
        // A separate store reads the file while the runtime is still alive, so the value must have
        // been written by the end of Step.
        EXPECT_EQ(engine::JsonFilePreferenceStore(file).GetInt("frames"), 1);
        rt.Step(0.01);
        EXPECT_EQ(engine::JsonFilePreferenceStore(file).GetInt("frames"), 2);
        // Set after the last frame, so no frame end will save it. It reaches the file only if the
        // runtime saves as it goes away.
        rt.Prefs().SetString("last", "between frames");
    }
    EXPECT_EQ(engine::JsonFilePreferenceStore(file).GetString("last"), "between frames");
}

TEST(Runtime, ADamagedPreferenceFileIsReportedInTheLogFile) {
    testsupport::TempDir dir;
    const auto file = dir / "prefs.json";
    testsupport::WriteFile(file, "{\"sens_0\": {\"i\": 1");
    const auto logFile = dir / "logs" / "Player.log";
    {
        engine::RuntimeOptions o;
        o.clock = std::make_unique<engine::FakeClock>();
        // Made before the runtime and its log file, as the program does.
        o.preferences = std::make_unique<engine::JsonFilePreferenceStore>(file);
        o.logFile = logFile;
        engine::Runtime rt(std::move(o));
    }
    const auto text = testsupport::ReadFile(logFile);
    // The problem was found before the log file existed, so the runtime has to pass it on once the
    // file is open.
    EXPECT_NE(text.find("preference file unreadable, starting empty: " + file.string()), std::string::npos)
        << text;
    // Starts the second search one character past the first match, so it finds only a repeated
    // report.
    EXPECT_EQ(text.find("preference file unreadable", text.find("preference file unreadable") + 1),
              std::string::npos)
        << "reported once";
}

TEST(Resources, LoadsTextsWithOrWithoutTheirExtensionOnlyFromTheDataFolder) {
    testsupport::TempDir dir;
    const auto root = dir / "data";
    testsupport::WriteFile(root / "Txt" / "Language.txt", "language");
    testsupport::WriteFile(root / "Txt" / "Plain", "plain");
    testsupport::WriteFile(root / "Txt" / "Both", "exact");
    testsupport::WriteFile(root / "Txt" / "Both.txt", "with extension");
    testsupport::WriteFile(root / "Pad.ini", "pads");
    // Lies just outside the data folder and has the extension that LoadText adds, so "../secret"
    // would find it if paths could leave the folder.
    testsupport::WriteFile(dir / "secret.txt", "secret");
    const engine::Resources data(root);
    struct Case {
        std::string path;
        std::optional<std::string> text;
        const char* why;
    };
    // The folded path goes down one folder and up two, so "Txt/../../secret" comes to "../secret"
    // and must be judged by where it ends, not by how it begins.
    const Case cases[] = {
        {"Txt/Language", "language", "the .txt file"},
        {"Txt/Plain", "plain", "a file without extension"},
        {"Txt/Both", "exact", "the exact name first"},
        {"txt\\LANGUAGE", "language", "separators and case do not matter"},
        {"Txt/Missing", std::nullopt, "missing"},
        {"Txt", std::nullopt, "a folder is no text"},
        {"../secret", std::nullopt, "out of the data folder"},
        {"Txt/../../secret", std::nullopt, "out of the data folder, folded"},
        {(dir / "secret").string(), std::nullopt, "an absolute path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // No value means there is no such text, which stays distinct from a file that is empty.
        EXPECT_EQ(data.LoadText(c.path), c.text);
    }
    EXPECT_EQ(data.ReadFile("Pad.ini"), "pads");
    // Txt/Language.txt exists, but ReadFile does not try an added extension as LoadText does.
    EXPECT_EQ(data.ReadFile("Txt/Language"), std::nullopt) << "a packaged file is read by its exact name";
}

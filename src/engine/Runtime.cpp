// The engine services of one application.
#include "engine/Runtime.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace engine {
namespace {
Runtime* g_Current = nullptr;
}

Runtime::Runtime(RuntimeOptions options)
    : m_Options(std::move(options)),
      m_Clock(m_Options.clock ? std::move(m_Options.clock) : std::make_unique<SteadyClock>()),
      m_Prefs(m_Options.preferences ? std::move(m_Options.preferences)
                                    : std::make_unique<MemoryPreferenceStore>()),
      m_Data(m_Options.dataFolder),
      m_Loop(*m_Clock),
      m_Keys(*m_Clock) {
    if (g_Current) throw std::logic_error("a second engine runtime while one exists");
    if (!m_Options.logFile.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(m_Options.logFile.parent_path(), ec);
        try {
            m_FileSink = std::make_shared<FileLogSink>(m_Options.logFile.string());
            LogHub::Instance().AddSink(m_FileSink);
        } catch (const std::exception& e) {
            Log::Error(std::string("log file not opened: ") + e.what());
        }
    }
    // The frame starts with the fixed steps: from there on a Destroy waits for the end of it.
    m_Loop.AddFixedUpdate([this] {
        m_InFrame = true;
        UpdateObjects(true);
    });
    m_Loop.AddUpdate([this] {
        m_InFrame = true;
        UpdateObjects(false);
    });
    m_Loop.AddUpdate([this] { m_Keys.Deliver(); });
    m_Loop.AddEndOfFrame([this] { EndOfFrame(); });
    g_Current = this;
}

Runtime::~Runtime() {
    m_ShuttingDown = true;
    DestroyAll();
    m_Loop.Tasks().StopEverything();
    m_Prefs->Save();
    if (m_FileSink) {
        m_FileSink->Flush();
        LogHub::Instance().RemoveSink(m_FileSink);
    }
    g_Current = nullptr;
}

Runtime& Runtime::Current() {
    if (!g_Current) throw std::logic_error("no engine runtime");
    return *g_Current;
}

Runtime* Runtime::TryCurrent() { return g_Current; }

GameObject& Runtime::CreateObject(const std::string& name) {
    m_Objects.push_back(std::make_unique<GameObject>(*this, name));
    return *m_Objects.back();
}

GameObject* Runtime::Find(const std::string& name) const {
    for (const auto& o : m_Objects) {
        if (!o->m_Destroyed && o->name() == name) return o.get();
    }
    return nullptr;
}

void Runtime::Destroy(GameObject& object) {
    object.m_Destroyed = true;
    if (!m_InFrame) EndOfFrame();
}

void Runtime::RegisterScene(const std::string& name, std::function<void(Runtime&)> setUp) {
    m_Scenes[name] = std::move(setUp);
}

void Runtime::LoadScene(const std::string& name) {
    m_PendingScene = name;
    if (!m_InFrame) EndOfFrame();
}

void Runtime::UpdateObjects(bool fixed) {
    // Objects created during the walk get their first calls in the next frame.
    const size_t n = m_Objects.size();
    for (size_t i = 0; i < n && i < m_Objects.size(); ++i) {
        GameObject* o = m_Objects[i].get();
        if (fixed) {
            o->RunFixedUpdate();
        } else {
            o->RunUpdate();
        }
    }
}

void Runtime::EndOfFrame() {
    m_InFrame = false;
    // A Destroy or LoadScene from an OnDestroy or a scene's set-up comes back here; the sweep
    // already running takes it up.
    if (m_Sweeping) return;
    m_Sweeping = true;
    do {
        if (!m_PendingScene.empty()) {
            const std::string scene = std::exchange(m_PendingScene, {});
            for (auto& o : m_Objects) {
                if (!o->IsPersistent()) o->m_Destroyed = true;
            }
            SweepDestroyed();  // the new scene starts clean
            m_ActiveScene = scene;
            auto it = m_Scenes.find(scene);
            if (it != m_Scenes.end()) {
                try {
                    it->second(*this);
                } catch (const std::exception& e) {
                    Log::Exception("scene " + scene + ": " + e.what());
                }
            } else {
                Log::Error("scene not registered: " + scene);
            }
        }
        SweepDestroyed();
    } while (!m_PendingScene.empty());
    m_Sweeping = false;
    m_Prefs->Save();
}

void Runtime::SweepDestroyed() {
    // Last created, first gone. An OnDestroy may mark more objects meanwhile, so look again
    // after each one.
    for (;;) {
        auto it = std::find_if(m_Objects.rbegin(), m_Objects.rend(),
                               [](const std::unique_ptr<GameObject>& o) { return o->m_Destroyed; });
        if (it == m_Objects.rend()) return;
        auto dead = std::move(*it);
        m_Objects.erase(std::next(it).base());
        dead.reset();
    }
}

void Runtime::DestroyAll() {
    while (!m_Objects.empty()) {
        auto dead = std::move(m_Objects.back());
        m_Objects.pop_back();
        dead.reset();
    }
}

void Runtime::Step(double dt) {
    FakeClock* clock = TestClock();
    if (!clock) throw std::logic_error("Step needs a fake clock");
    clock->Advance(dt);
    m_Loop.RunFrame();
}

void Runtime::StepFor(double seconds, double dt) {
    const int frames = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < frames && !m_Loop.HasQuit(); ++i) Step(dt);
}

}  // namespace engine

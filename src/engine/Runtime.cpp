// The engine services of one application.
#include "engine/Runtime.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "engine/canvas/EventSystem.h"
#include "engine/input/PointerInput.h"
#include "engine/layout/ComponentFactory.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/DrawListBuilder.h"
#include "engine/render/NullRenderer.h"
#include "engine/text/FixedWidthTextMeasurer.h"
#include "engine/tween/TweenManager.h"

namespace engine {
namespace {
// Owns the services of the running application and drives them through callbacks on the frame
// loop. A frame runs the objects' updates, then keys, pointer events and tweens, and ends with
// drawing and clean-up. Destroy and LoadScene only leave marks during a frame; EndOfFrame carries
// them out, and does so at once when no frame is running. This pointer is set last in the
// constructor and cleared last in the destructor, so code reached through Current finds a complete
// set of services.
Runtime* g_Current = nullptr;
}

// Members are built in the order the class declares them, so the clock exists before the loop and
// the keys that refer to it. EventSystem and LayoutLibrary receive a runtime still under
// construction: their constructors must not use the loop or the keys.
Runtime::Runtime(RuntimeOptions options)
    : m_Options(std::move(options)),
      m_Clock(m_Options.clock ? std::move(m_Options.clock) : std::make_unique<SteadyClock>()),
      m_Prefs(m_Options.preferences ? std::move(m_Options.preferences)
                                    : std::make_unique<MemoryPreferenceStore>()),
      m_Data(m_Options.dataFolder),
      m_Tweens(std::make_unique<TweenManager>()),
      m_Pointer(std::make_unique<PointerInput>()),
      m_Events(std::make_unique<EventSystem>(*this)),
      m_Components(std::make_unique<ComponentFactory>()),
      m_Layouts(std::make_unique<LayoutLibrary>(*this)),
      m_TextMeasurer(std::make_unique<FixedWidthTextMeasurer>()),
      m_NullRenderer(std::make_unique<NullRenderer>()),
      m_DrawList(std::make_unique<DrawList>()),
      m_Loop(*m_Clock),
      m_Keys(*m_Clock) {
    // Never null from here on, so Render needs no check.
    m_Renderer = m_NullRenderer.get();
    m_Tweens->SetFrameSource(&m_Loop);
    // Throwing from a constructor skips the destructor, so the first runtime stays the current
    // one.
    if (g_Current) throw std::logic_error("a second engine runtime while one exists");
    if (!m_Options.logFile.empty()) {
        std::error_code ec;
        // An error here is ignored: if the folder is really missing, opening the file fails next
        // and is logged.
        std::filesystem::create_directories(m_Options.logFile.parent_path(), ec);
        try {
            m_FileSink = std::make_shared<FileLogSink>(m_Options.logFile.string());
            LogHub::Instance().AddSink(m_FileSink);
            // The store was read before there was a file to log to.
            if (const auto problem = m_Prefs->LoadProblem(); !problem.empty()) {
                // Goes to the file sink alone, since the hub's other sinks may have had this line
                // when the store was loaded.
                m_FileSink->OnLog(LogType::Error, problem, {});
            }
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
        // Set here as well, for a frame in which no fixed step falls due.
        m_InFrame = true;
        UpdateObjects(false);
    });
    m_Loop.AddUpdate([this] { m_Keys.Deliver(); });
    m_Keys.AddListener([this](const KeyEvent& e) { m_Events->OnKey(e); });
    // Pointer events after the keys; tweens after everything that may start them.
    m_Loop.AddUpdate([this] {
        m_Pointer->BeginFrame();
        m_Events->Process(*m_Pointer);
    });
    m_Loop.AddUpdate([this] { m_Tweens->Update(m_Loop.DeltaTime(), m_Loop.FrameCount()); });
    // Registered ahead of EndOfFrame, so the frame is drawn before its destroyed objects are freed
    // or a new scene is set up.
    m_Loop.AddEndOfFrame([this] { Render(); });
    m_Loop.AddEndOfFrame([this] { EndOfFrame(); });
    g_Current = this;
}

Runtime::~Runtime() {
    m_ShuttingDown = true;
    // The objects go while tweens and events still exist, because OnObjectGone calls both.
    // Preferences are saved afterwards, so values set during the teardown are included, and the
    // log file is detached last.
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

GameObject& Runtime::CreateObject(const std::string& name, GameObject* parent) {
    // Each object has its own allocation, so references to it stay valid when the vector grows.
    m_Objects.push_back(std::make_unique<GameObject>(*this, name));
    GameObject& o = *m_Objects.back();
    if (parent) o.SetParent(parent);
    return o;
}

GameObject* Runtime::FindWithTag(std::string_view tag) const {
    for (const auto& o : m_Objects) {
        if (!o->m_Destroyed && o->tag() == tag) return o.get();
    }
    return nullptr;
}

void Runtime::RootObjects(std::vector<GameObject*>& out) const {
    for (const auto& o : m_Objects) {
        // Appends to the list without clearing it first.
        if (!o->m_Destroyed && !o->parent()) out.push_back(o.get());
    }
}

namespace {

// Maps an object of the copied subtree to its copy, and any other pointer, null included, to
// itself. References that lead out of the subtree therefore stay shared with the original.
class SubtreeCloneMap : public CloneMap {
public:
    std::vector<std::pair<const GameObject*, GameObject*>> pairs;
    GameObject* Map(GameObject* original) const override {
        for (const auto& [from, to] : pairs) {
            if (from == original) return to;
        }
        return original;
    }
};

void CopyNode(Runtime& rt, const GameObject& from, GameObject* parent, SubtreeCloneMap& map) {
    GameObject& to = rt.CreateObject(from.name(), parent);
    to.SetTag(from.tag());
    to.SetLayer(from.layer());
    to.transform().CopyLocalFrom(from.transform());
    // The parent is entered before its children. For A with children B and C the pairs are A, B,
    // C, which is why Instantiate finds the root of the copy at the front.
    map.pairs.emplace_back(&from, &to);
    for (GameObject* child : from.children()) {
        if (!child->IsDestroyed()) CopyNode(rt, *child, &to, map);
    }
}

}  // namespace

void Runtime::ReportDamagedDataFile(const std::string& relativePath) {
    std::lock_guard lock(m_DamagedLock);
    // A linear search keeps each path once and in the order found, which a set would not.
    if (std::find(m_DamagedDataFiles.begin(), m_DamagedDataFiles.end(), relativePath) ==
        m_DamagedDataFiles.end())
        m_DamagedDataFiles.push_back(relativePath);
}

std::vector<std::string> Runtime::DamagedDataFiles() const {
    std::lock_guard lock(m_DamagedLock);
    return m_DamagedDataFiles;
}

size_t Runtime::DamagedDataFileCount() const {
    std::lock_guard lock(m_DamagedLock);
    return m_DamagedDataFiles.size();
}

GameObject& Runtime::Instantiate(const GameObject& original, GameObject* parent) {
    SubtreeCloneMap map;
    CopyNode(*this, original, parent, map);
    // Components come once every object exists, so that they can point anywhere in the copy.
    std::vector<Component*> woken;
    for (const auto& [from, to] : map.pairs) {
        for (const auto& c : from->components()) {
            auto copy = c->Clone();
            // A component whose Clone gives null is left out of the copy.
            if (!copy) continue;
            woken.push_back(&to->Attach(std::move(copy)));
        }
    }
    // Runs after every component is attached and before the first Awake, so no Awake sees a
    // reference into the original subtree.
    for (Component* c : woken) c->RemapReferences(map);
    // Active flags last: the copies start in the original's state.
    for (const auto& [from, to] : map.pairs) to->SetActive(from->activeSelf());
    for (Component* c : woken) {
        // One failing Awake is logged, and the remaining components still wake.
        try {
            c->Awake();
        } catch (const std::exception& e) {
            Log::Exception(c->gameObject().name() + ".Awake: " + e.what());
        }
    }
    return *map.pairs.front().second;
}

GameObject* Runtime::Find(const std::string& name) const {
    for (const auto& o : m_Objects) {
        if (!o->m_Destroyed && o->name() == name) return o.get();
    }
    return nullptr;
}

void Runtime::Destroy(GameObject& object) {
    // Walks the subtree with its own stack, so a deep tree does not deepen the call stack. Objects
    // are only marked here, and lookups such as Find skip them from now on.
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* n = stack.back();
        stack.pop_back();
        n->m_Destroyed = true;
        for (GameObject* c : n->children()) stack.push_back(c);
    }
    // Tells a running SweepDestroyed that its search position may be out of date.
    ++m_DestroyMarks;
    // Outside a frame the object is freed before this returns, so the caller's reference is dead.
    // Inside a running sweep the call comes straight back.
    if (!m_InFrame) EndOfFrame();
}

void Runtime::OnObjectGone(GameObject& object) {
    m_Tweens->KillOwner(object);
    m_Events->Forget(object);
}

void Runtime::SetTextMeasurer(std::unique_ptr<ITextMeasurer> measurer) {
    // Null is ignored and the present measurer stays, since TextMeasurer dereferences it.
    if (measurer) m_TextMeasurer = std::move(measurer);
}

// The renderer is not owned: it must outlive its use here or be replaced first. Null returns to
// the null renderer.
void Runtime::SetRenderer(IRenderer* renderer) { m_Renderer = renderer ? renderer : m_NullRenderer.get(); }

void Runtime::Render() {
    DrawListBuilder::Build(*this, *m_DrawList);
    try {
        m_Renderer->Render(*m_DrawList);
    } catch (const std::exception& e) {
        Log::Exception(std::string("renderer: ") + e.what());
    }
}

void Runtime::RegisterScene(const std::string& name, std::function<void(Runtime&)> setUp) {
    m_Scenes[name] = std::move(setUp);
}

void Runtime::LoadScene(const std::string& name) {
    // Only the last name asked for in a frame is loaded. An empty name counts as no request.
    m_PendingScene = name;
    if (!m_InFrame) EndOfFrame();
}

void Runtime::UpdateObjects(bool fixed) {
    // Objects created during the walk get their first calls in the next frame. Objects inactive
    // in the hierarchy get none.
    const size_t n = m_Objects.size();
    // Indexed, since an update may create objects and move the vector's storage. With 5 objects at
    // the start and 2 created on the way, the walk still ends after 5; the second test covers a
    // list that has shrunk.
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
            // Emptied before the set-up runs, so a LoadScene made inside it leaves a new name and
            // the loop goes round again.
            const std::string scene = std::exchange(m_PendingScene, {});
            for (auto& o : m_Objects) {
                if (!o->IsPersistent()) o->m_Destroyed = true;
            }
            SweepDestroyed();  // the new scene starts clean
            // Set before the set-up, which can already read the new name. It stays set when the
            // scene is not registered or its set-up throws.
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
        // Takes the objects marked during the set-up and, in a frame without a scene change, those
        // marked by Destroy.
        SweepDestroyed();
    } while (!m_PendingScene.empty());
    m_Sweeping = false;
    // Outside the loop, so several scene loads in a row still lead to one save.
    m_Prefs->Save();
}

void Runtime::SweepDestroyed() {
    // Last created, first gone. An OnDestroy may mark more objects meanwhile; then the search
    // starts again from the end, else it goes on below the one just gone.
    size_t i = m_Objects.size();
    for (;;) {
        while (i > 0 && !m_Objects[i - 1]->m_Destroyed) --i;
        if (i == 0) return;
        // Taken out of the list before it is destroyed, so code run by its destruction finds
        // neither it nor an empty slot there.
        auto dead = std::move(m_Objects[i - 1]);
        m_Objects.erase(m_Objects.begin() + static_cast<std::ptrdiff_t>(i - 1));
        const uint64_t marks = m_DestroyMarks;
        dead.reset();
        // With A, B, C, D and marks on B and D, D goes first, C is passed over, then B goes. If
        // D's end marks C, the count differs and the search restarts at the new size, 3.
        i = marks != m_DestroyMarks ? m_Objects.size() : i - 1;
    }
}

void Runtime::DestroyAll() {
    // Tests for empty rather than counting, so objects created during the teardown are destroyed
    // too.
    while (!m_Objects.empty()) {
        auto dead = std::move(m_Objects.back());
        m_Objects.pop_back();
        dead.reset();
    }
}

void Runtime::Step(double dt) {
    FakeClock* clock = TestClock();
    if (!clock) throw std::logic_error("Step needs a fake clock");
    // Advanced before the frame runs, so that the frame sees the new time.
    clock->Advance(dt);
    m_Loop.RunFrame();
}

void Runtime::StepFor(double seconds, double dt) {
    // Rounds to the nearest count: 0.3 / 0.1 comes out just under 3 in floating point and would be
    // cut to 2 without the 0.5. With 1.0 and 0.3 it runs 3 frames, 0.9 seconds in all.
    const int frames = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < frames && !m_Loop.HasQuit(); ++i) Step(dt);
}

}  // namespace engine

// The frame hook: what the application root does for the play run each frame.
#include "game/RunDriver.h"

#include "core/AppTime.h"
#include "core/Loom.h"
#include "game/GameRun.h"

namespace runtest {

class RunDriver::Hook : public engine::Component {
public:
    explicit Hook(RunDriver& driver) : m_Driver(driver) {}
    void FixedUpdate() override {
        if (const auto run = GameRun::m_Run) {
            ++m_Driver.m_FixedSteps;
            run->_FixedUpdate();
        }
    }
    void Update() override {
        AppTime::_Update();
        if (const auto run = GameRun::m_Run) {
            ++m_Driver.m_Frames;
            run->_Update();
        }
    }

private:
    RunDriver& m_Driver;
};

RunDriver::RunDriver(testsupport::TestApp& app) : m_App(app) {
    // The queue first, so work queued in one frame runs before the run's next frame.
    Loom::Initialize();
    auto& object = app.Runtime().CreateObject("RunDriver");
    object.DontDestroyOnLoad();
    m_Hook = &object.AddComponent<Hook>(*this);
    AppTime::_Update();
}

RunDriver::~RunDriver() {
    if (auto* object = m_App.Runtime().Find("RunDriver")) m_App.Runtime().Destroy(*object);
}

void RunDriver::Step(double dt) { m_App.Step(dt); }

void RunDriver::StepFor(double seconds, double dt) {
    const int frames = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < frames; ++i) Step(dt);
}

bool RunDriver::StepUntil(const std::function<bool()>& condition, double maxSeconds, double dt) {
    const int frames = static_cast<int>(maxSeconds / dt + 0.5);
    for (int i = 0; i < frames; ++i) {
        if (condition()) return true;
        Step(dt);
    }
    return condition();
}

}  // namespace runtest

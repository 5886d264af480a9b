// The drum game's service slots and their defaults.
#include "game/RunServices.h"

#include <atomic>

#include "game/SoundFrontRunSound.h"

namespace {

// Holds one default object and one atomic pointer per service. The pointers start at the defaults
// and Install never stores null, so the accessors dereference without a check. Each accessor loads
// the pointer anew, so an installation shows at the next call, while a reference taken earlier
// still names the previous object.
IRunScreens g_DefaultScreens;
IRunOnline g_DefaultOnline;
SoundFrontRunSound g_DefaultSound;
IRunModes g_DefaultModes;
IRunScenes g_DefaultScenes;

std::atomic<IRunScreens*> g_Screens{&g_DefaultScreens};
std::atomic<IRunOnline*> g_Online{&g_DefaultOnline};
std::atomic<IRunSound*> g_Sound{&g_DefaultSound};
std::atomic<IRunModes*> g_Modes{&g_DefaultModes};
std::atomic<IRunScenes*> g_Scenes{&g_DefaultScenes};

}  // namespace

// The co_return makes this a coroutine, so callers get a real task to await although it does no
// work.
engine::Task IRunScreens::Done() { co_return; }

IRunScreens& RunServices::Screens() { return *g_Screens.load(); }
IRunOnline& RunServices::Online() { return *g_Online.load(); }
IRunSound& RunServices::Sound() { return *g_Sound.load(); }
IRunModes& RunServices::Modes() { return *g_Modes.load(); }
IRunScenes& RunServices::Scenes() { return *g_Scenes.load(); }

void RunServices::Install(IRunScreens* screens) { g_Screens = screens ? screens : &g_DefaultScreens; }
void RunServices::Install(IRunOnline* online) { g_Online = online ? online : &g_DefaultOnline; }
void RunServices::Install(IRunSound* sound) { g_Sound = sound ? sound : &g_DefaultSound; }
void RunServices::Install(IRunModes* modes) { g_Modes = modes ? modes : &g_DefaultModes; }
void RunServices::Install(IRunScenes* scenes) { g_Scenes = scenes ? scenes : &g_DefaultScenes; }

void RunServices::ResetAll() {
    // The casts choose the overload; a bare nullptr would fit all five and not compile.
    Install(static_cast<IRunScreens*>(nullptr));
    Install(static_cast<IRunOnline*>(nullptr));
    Install(static_cast<IRunSound*>(nullptr));
    Install(static_cast<IRunModes*>(nullptr));
    Install(static_cast<IRunScenes*>(nullptr));
}

// The service slots and their defaults.
#include "core/AppServices.h"

#include <atomic>

namespace {
// Keeps one atomic pointer per service, each starting at a static default object. Install swaps
// the pointer and turns null into the default, so the getters always have an object to
// dereference. The slots don't own what is installed.
IScreenServices g_DefaultScreens;
IOnlineServices g_DefaultOnline;
ISubsystemHooks g_DefaultHooks;
std::atomic<IScreenServices*> g_Screens{&g_DefaultScreens};
std::atomic<IOnlineServices*> g_Online{&g_DefaultOnline};
std::atomic<ISubsystemHooks*> g_Hooks{&g_DefaultHooks};
}  // namespace

IScreenServices& AppServices::Screens() { return *g_Screens.load(); }
IOnlineServices& AppServices::Online() { return *g_Online.load(); }
ISubsystemHooks& AppServices::Subsystems() { return *g_Hooks.load(); }

void AppServices::Install(IScreenServices* screens) { g_Screens = screens ? screens : &g_DefaultScreens; }
void AppServices::Install(IOnlineServices* online) { g_Online = online ? online : &g_DefaultOnline; }
void AppServices::Install(ISubsystemHooks* hooks) { g_Hooks = hooks ? hooks : &g_DefaultHooks; }

void AppServices::ResetAll() {
    Install(static_cast<IScreenServices*>(nullptr));
    Install(static_cast<IOnlineServices*>(nullptr));
    Install(static_cast<ISubsystemHooks*>(nullptr));
    // Putting the pointer back would keep whatever state the default online object has gathered,
    // so it is also overwritten with a fresh one.
    g_DefaultOnline = IOnlineServices();
}

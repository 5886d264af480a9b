// The library's service slots and their defaults.
#include "library/LibraryServices.h"

#include <atomic>

namespace {
ILibraryScreens g_DefaultScreens;
ILibraryOnline g_DefaultOnline;
// A slot never holds null, so the getters dereference it unchecked.
std::atomic<ILibraryScreens*> g_Screens{&g_DefaultScreens};
std::atomic<ILibraryOnline*> g_Online{&g_DefaultOnline};
}  // namespace

// Read anew at each call: a later Install shows at the next call, while a reference already taken
// still names the earlier object.
ILibraryScreens& LibraryServices::Screens() { return *g_Screens.load(); }
ILibraryOnline& LibraryServices::Online() { return *g_Online.load(); }

void LibraryServices::Install(ILibraryScreens* screens) { g_Screens = screens ? screens : &g_DefaultScreens; }
void LibraryServices::Install(ILibraryOnline* online) { g_Online = online ? online : &g_DefaultOnline; }

void LibraryServices::ResetAll() {
    // The cast picks the overload; a bare nullptr would fit both.
    Install(static_cast<ILibraryScreens*>(nullptr));
    Install(static_cast<ILibraryOnline*>(nullptr));
}

// Where the core finds the parts above it. Each slot holds a do-nothing default until the part that
// owns it installs itself (the program at start-up, a test with a recording fake).
#pragma once

#include "core/IOnlineServices.h"
#include "core/IScreenServices.h"
#include "core/ISubsystemHooks.h"

class AppServices {
public:
    static IScreenServices& Screens();
    static IOnlineServices& Online();
    static ISubsystemHooks& Subsystems();

    // nullptr puts the default back. The installed object must outlive its installation.
    static void Install(IScreenServices* screens);
    static void Install(IOnlineServices* online);
    static void Install(ISubsystemHooks* hooks);
    static void ResetAll();
};

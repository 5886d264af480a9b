// Where the drum game finds what lies outside it: the screens, the online side, the sound front,
// the piano and staff modes and the lane scenes. Each slot holds a default until its owner installs itself
// (the program at start-up, a test with a recording fake). Main thread, except Sound().
#pragma once

#include "game/IRunModes.h"
#include "game/IRunOnline.h"
#include "game/IRunScenes.h"
#include "game/IRunScreens.h"
#include "game/IRunSound.h"

class RunServices {
public:
    static IRunScreens& Screens();
    static IRunOnline& Online();
    // Safe from any thread; the default forwards to the sound front when it exists.
    static IRunSound& Sound();
    static IRunModes& Modes();
    static IRunScenes& Scenes();

    // nullptr puts the default back. The installed object must outlive its installation.
    static void Install(IRunScreens* screens);
    static void Install(IRunOnline* online);
    static void Install(IRunSound* sound);
    static void Install(IRunModes* modes);
    static void Install(IRunScenes* scenes);
    static void ResetAll();
};

// Where the song library finds the screens and the online side. Each slot holds a do-nothing
// default until its owner installs itself (the program at start-up, a test with a recording fake).
#pragma once

#include "library/ILibraryOnline.h"
#include "library/ILibraryScreens.h"

class LibraryServices {
public:
    static ILibraryScreens& Screens();
    static ILibraryOnline& Online();

    // nullptr puts the default back. The installed object must outlive its installation.
    static void Install(ILibraryScreens* screens);
    static void Install(ILibraryOnline* online);
    static void ResetAll();
};

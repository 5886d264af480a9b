// The slot of the device screen.
#include "input/IDeviceScreens.h"

#include <atomic>

namespace {

// Keeps one atomic pointer to the installed screen and hands out a shared do-nothing object while
// that pointer is null.
std::atomic<IDeviceScreens*> g_Installed{nullptr};

}  // namespace

IDeviceScreens& IDeviceScreens::Current() {
    static IDeviceScreens nothing;
    IDeviceScreens* installed = g_Installed.load();
    return installed ? *installed : nothing;
}

void IDeviceScreens::Install(IDeviceScreens* screens) { g_Installed = screens; }

// Until a screen exists, its button says so in the log.
#include "ui/ScreenLinks.h"

#include "engine/Log.h"

namespace ui {

namespace {

void NotYet(const char* name) { engine::Log::Info(std::string(name) + " is not available yet"); }

}  // namespace

void OpenSettings() { NotYet("Settings"); }
void OpenDeviceManager() { NotYet("Device manager"); }
void OpenRankList() { NotYet("Rank list"); }
void OpenRoomList() { NotYet("Room list"); }
void OpenLogin() { NotYet("Login"); }
void OpenStaff() { NotYet("Staff"); }

}  // namespace ui

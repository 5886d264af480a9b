// Opens the screens of other areas; until a screen exists, its button says so in the log.
#include "ui/home/ScreenLinks.h"

#include "engine/Log.h"
#include "ui/results/RankListUI.h"
#include "ui/settings/DeviceMgrUI.h"
#include "ui/settings/SystemSettingUI.h"

namespace ui {

namespace {

void NotYet(const char* name) { engine::Log::Info(std::string(name) + " is not available yet"); }

}  // namespace

void OpenSettings() {
    if (SystemSettingUI* settings = SystemSettingUI::Instance()) {
        settings->Show();
        settings->SwitchGeneralPanel();
    }
}

void OpenDeviceManager() {
    if (DeviceMgrUI* devices = DeviceMgrUI::Instance()) devices->Show();
}
void OpenRankList() {
    if (RankListUI* ranks = RankListUI::Instance()) ranks->Show();
}
void OpenRoomList() { NotYet("Room list"); }
void OpenLogin() { NotYet("Login"); }
void OpenStaff() { NotYet("Staff"); }

}  // namespace ui

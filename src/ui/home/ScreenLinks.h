// The screens the home screen and its top bar open that live in other areas of the program. Each
// call is the one place where such a screen is reached, so a screen that arrives later is wired in
// here alone. Main thread.
#pragma once

namespace ui {

void OpenSettings();
void OpenDeviceManager();
void OpenRankList();
void OpenRoomList();
void OpenLogin();
void OpenStaff();

}  // namespace ui

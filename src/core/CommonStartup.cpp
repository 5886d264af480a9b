// Start-up checks of the application root: the privacy statement, the song roots, the first-run
// drum-kit choice.
#include <filesystem>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "engine/Runtime.h"

// Shows the statement only while the "Statement" key is absent, then checks once per frame until
// it is closed. The key is not set here. The closing half second is waited in either case.
engine::Task Common::CheckStatement() {
    if (!engine::Runtime::Current().Prefs().HasKey("Statement")) {
        AppServices::Online().StatementShow();
        while (AppServices::Online().StatementIsActive()) co_await engine::NextFrame();
    }
    co_await engine::WaitSeconds(0.5);
}

// Works like CheckStatement, with the "DeviceChange" key and the drum-kit choice.
engine::Task Common::CheckDeviceSelect() {
    if (!engine::Runtime::Current().Prefs().HasKey("DeviceChange")) {
        AppServices::Screens().DeviceChangeShow();
        while (AppServices::Screens().DeviceChangeIsActive()) co_await engine::NextFrame();
    }
    co_await engine::WaitSeconds(0.5);
}

void Common::TryCreateDtxFiles() {
    std::error_code ec;
    if (!std::filesystem::exists(AppConst::DtxFilePath(), ec)) {
        // create_directories also returns false when the folder already exists, so only a set
        // error code counts as failure. In that case the second folder is not tried.
        if (!std::filesystem::create_directories(AppConst::DtxFilePath(), ec) && ec) return;
    }
    if (!std::filesystem::exists(AppConst::NetDtxFilePath(), ec)) {
        std::filesystem::create_directories(AppConst::NetDtxFilePath(), ec);
    }
}

// A throw-away application for library tests: the runtime with its folders, the language table,
// recording fakes of the screens, the sound front and the game-server client, and a fresh library
// before and after each test. Song trees are written into the two roots by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/AppConst.h"
#include "core/Language.h"
#include "library/Home.h"
#include "library/SongDownloadManager.h"
#include "support/RecordingLibrary.h"
#include "support/RecordingServices.h"
#include "support/TestApp.h"

namespace librarytest {

namespace fs = std::filesystem;

struct LibraryWorld {
    testsupport::TestApp app;
    testsupport::RecordingServices services;
    testsupport::RecordingLibrary library;

    LibraryWorld() {
        Home::Reset();
        AppConst::Initialize(ServerAndress::本机调试);
        app.Runtime().CreateObject("Language").AddComponent<Language>();
        fs::create_directories(Local());
        fs::create_directories(Net());
        // Real time runs from 0: move on so that a first start is not counted as a quick one.
        app.StepFor(10, 0.5);
    }
    ~LibraryWorld() {
        Home::Reset();
        SongDownloadManager::m_DownloadTasks.clear();
    }

    static fs::path Local() { return AppConst::DtxFilePath(); }
    static fs::path Net() { return AppConst::NetDtxFilePath(); }

    // Steps frames of 10 ms until the condition holds; false after maxSeconds of frame time. The
    // clock is a fake one, so before each frame the running background job is given the real time
    // it needs to end.
    bool StepUntil(const std::function<bool()>& condition, double maxSeconds = 5) {
        for (double t = 0; t < maxSeconds; t += 0.01) {
            if (condition()) return true;
            WaitForJob();
            app.Step(0.01);
        }
        return condition();
    }
    static void WaitForJob() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Home::m_ThreadScanFolder && !Home::m_ThreadScanFolder->IsDone() &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Lists the local root's grid and waits for it.
    const testsupport::RecordingLibrary::ListCall* ShowLocalRoot() {
        Home::OnChangeView(ScrollViewType::LocalLib, Home::m_CurrentSelectGenre);
        StepUntil([&] { return library.LastList(HomePanelType::RootFolder) != nullptr; });
        return library.LastList(HomePanelType::RootFolder);
    }
    // One click on the item that shows the entry of that folder.
    void Click(const std::string& curFolder, HomePanelType panel = HomePanelType::SubFolder) {
        auto item = library.Item(curFolder, panel);
        ASSERT_NE(item, nullptr) << "no item shows " << curFolder;
        item->Entry()->onClick(item);
    }
};

// A chart a player could play: a title, a tempo and a few chips.
inline std::string Chart(const std::string& title, const std::string& extra = "") {
    return "#TITLE " + title + "\n#BPM 120\n" + extra + "#00111: 01010101\n#00112: 00010001\n";
}

}  // namespace librarytest

// The robot's three routines; each looks at the switch before every action, so switching it off
// stops it at its next step.
#include "ui/home/AutoRobot.h"

#include <memory>
#include <vector>

#include "core/AppTime.h"
#include "core/Common.h"
#include "engine/Log.h"
#include "game/GameLogic.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "ui/home/HomeUI.h"
#include "ui/home/ItemH.h"

namespace {

// No selection, or a selection without an entry, counts as not downloaded, so the walk goes on
// instead of opening nothing.
bool SelectedNotDownloaded() {
    const auto entry = Home::selectedItem ? Home::selectedItem->Entry() : nullptr;
    return !entry || entry->state != DownloadState::Done;
}

}  // namespace

void AutoRobot::Awake() { m_Instance = this; }

void AutoRobot::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
}

// The log line reads the switch before it is flipped. The routine is started on switching off too:
// it then finds the switch off, waits and ends without a move.
void AutoRobot::StartAutoRobot() {
    engine::Log::Info(m_IsAutoPlay ? "自动机器人停止" : "自动机器人开始");
    m_IsAutoPlay = !m_IsAutoPlay;
    GameLogic::isAutoFullCombo = m_IsAutoPlay;
    if (m_Instance) m_Instance->StartCoroutine(m_Instance->SelectSongPkg());
}

void AutoRobot::SelectSong() {
    if (m_IsAutoPlay && m_Instance) m_Instance->StartCoroutine(m_Instance->SelectSongInSubFolder());
}

void AutoRobot::Settlement() {
    if (m_IsAutoPlay && m_Instance) m_Instance->StartCoroutine(m_Instance->BackToHome());
}

void AutoRobot::Move(int dir) {
    HomeUI* home = HomeUI::Instance();
    if (!home) return;
    switch (dir) {
        case 0:
            home->OnUp();
            break;
        case 1:
            home->OnDown();
            break;
        case 2:
            home->OnLeft();
            break;
        default:
            home->OnRight();
            break;
    }
}

// The milliseconds are cut to whole seconds, so two generators made within the same second give
// the same numbers.
std::mt19937 AutoRobot::MakeRandom() const {
    return std::mt19937(static_cast<unsigned>(AppTime::UnscaleTime_ms() / 1000.0));
}

// Walks one or two steps in a random direction, then keeps going until a downloaded package is
// selected. The step count may fall below zero meanwhile, which still counts as used up.
engine::Task AutoRobot::SelectSongPkg() {
    co_await engine::WaitSeconds(1.0);
    std::mt19937 random = MakeRandom();
    int steps = std::uniform_int_distribution<int>(1, 2)(random);
    int dir = std::uniform_int_distribution<int>(0, 3)(random);
    while (true) {
        if (!m_IsAutoPlay) {
            co_await engine::WaitSeconds(0.5);
            break;
        }
        Move(dir);
        --steps;
        // A package that is not downloaded turns the walk round.
        if (SelectedNotDownloaded()) dir ^= 1;
        co_await engine::WaitSeconds(0.5);
        if (SelectedNotDownloaded() || steps > 0) continue;
        co_await engine::WaitSeconds(0.5);
        break;
    }
    // Checked again because the switch or the selection can change during the last wait.
    if (m_IsAutoPlay && !SelectedNotDownloaded()) Home::OnSelectItem(Home::selectedItem);
}

engine::Task AutoRobot::SelectSongInSubFolder() {
    co_await engine::WaitSeconds(1.0);
    std::vector<ItemH*> songs;
    for (ItemH* view : HomeUI::m_ItemPools[HomePanelType::SubFolder]) {
        // The pool also keeps hidden views for reuse, which may still carry a folder of an earlier
        // list; the active check leaves them out.
        if (view->gameObject().activeSelf() && view->m_Folder &&
            view->m_Folder->folderType == FolderType::Song) {
            songs.push_back(view);
        }
    }
    // A package without songs leaves nothing to pick: the robot waits to be switched off.
    if (songs.empty()) {
        engine::Log::Warning("The robot found no song in the opened list");
        co_return;
    }
    std::mt19937 random = MakeRandom();
    // The upper bound is inclusive, hence size() - 1; the empty list has been turned away above,
    // so it cannot wrap round.
    ItemH* pick = songs[std::uniform_int_distribution<size_t>(0, songs.size() - 1)(random)];
    // Two seconds of waiting follow, in which the view may go away. Only the weak reference is
    // used after them, never the plain pointer.
    const std::weak_ptr<ItemH::View> weak = pick->view();
    // The picked song goes to OnSelectItem twice: here to select it, and after the level is chosen
    // to start it.
    if (m_IsAutoPlay) Home::OnSelectItem(pick->view());
    co_await engine::WaitSeconds(1.0);
    if (m_IsAutoPlay && Home::selectedItem) {
        if (const auto entry = Home::selectedItem->Entry(); entry && !entry->dtxFiles.empty()) {
            // Chosen as a level button chooses it, stored beside the chart: the start takes the
            // stored level, so a choice left unstored would start the level chosen before.
            Home::ChooseSongLevel(static_cast<int>(entry->dtxFiles.size()) - 1);
            Common::SaveSongJson(entry->dtxFullPath);
        }
    }
    co_await engine::WaitSeconds(1.0);
    const auto view = weak.lock();
    if (m_IsAutoPlay && view && view->Entry()) {
        engine::Log::Info("Auto start " + view->Entry()->dtxFullPath);
        Home::OnSelectItem(view);
    }
}

// Each step checks the switch anew, and the home screen is fetched again after a wait because it
// may have been destroyed or replaced in between. The last step starts a new walk as its own
// coroutine, so this one ends.
engine::Task AutoRobot::BackToHome() {
    co_await engine::WaitSeconds(3.0);
    if (m_IsAutoPlay && backToHome) backToHome();
    co_await engine::WaitSeconds(1.0);
    HomeUI* home = HomeUI::Instance();
    if (m_IsAutoPlay && home && home->m_SubFolderBack) Home::OnSelectItem(home->m_SubFolderBack->view());
    co_await engine::WaitSeconds(1.0);
    home = HomeUI::Instance();
    if (m_IsAutoPlay && home && home->m_SubFolderBack) Home::OnSelectItem(home->m_SubFolderBack->view());
    co_await engine::WaitSeconds(1.0);
    if (m_IsAutoPlay) StartCoroutine(SelectSongPkg());
}

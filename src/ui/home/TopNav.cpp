// The top bar's buttons, tabs, toggles and progress.
#include "ui/home/TopNav.h"

#include "core/AppManager.h"
#include "core/Common.h"
#include "core/CustomConfig.h"
#include "core/Edition.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "library/Home.h"
#include "net/UserData.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/ScreenSound.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"
#include "ui/home/HomeUI.h"
#include "ui/home/ScreenLinks.h"
#include "ui/home/SearchUI.h"
#include "ui/settings/DeviceMgrUI.h"

using ui::Part;
using ui::SetActive;

namespace {

// Every path the bar looks up under its object.
struct Paths {
    static constexpr const char* Ver = "Ver";
    static constexpr const char* VerUpdateFlag = "Ver/UpdateFlag";
    static constexpr const char* Staff = "Buttons/Staff";
    static constexpr const char* StaffImg = "Buttons/Staff/Icon";
    static constexpr const char* Metro = "Buttons/Metro";
    static constexpr const char* MetroImg = "Buttons/Metro/Icon";
    static constexpr const char* Favorites = "Buttons/Favorites";
    static constexpr const char* Search = "Buttons/Search";
    static constexpr const char* RankList = "Buttons/RankList";
    static constexpr const char* PK = "Buttons/PK";
    static constexpr const char* PKRedPoint = "Buttons/PK/RedPoint";
    static constexpr const char* SysSet = "Buttons/SysSet";
    static constexpr const char* Blue = "Buttons/Blue";
    static constexpr const char* DeviceNum = "Buttons/Blue/Num";
    static constexpr const char* DeviceRedPoint = "Buttons/Blue/RedPoint";
    static constexpr const char* Quit = "Buttons/Quit";
    static constexpr const char* Help = "Buttons/Help";
    static constexpr const char* PlayerInfo = "Buttons/PlayerInfo";
    static constexpr const char* Progress = "Progress";
    static constexpr const char* ProgressBar = "Progress/Bar";
    static constexpr const char* ProgressText = "Progress/Text";
    static constexpr const char* Tabs[3] = {"Tabs/NavButton1", "Tabs/NavButton2", "Tabs/NavButton3"};
};

// Wires one button. A missing button is skipped, so Awake can call this for each part without
// checking it first. A null sound makes the click silent; otherwise the sound starts before the
// action runs. The sound is captured as a bare pointer, not copied, so it has to outlive the
// button: pass string literals.
void Bind(engine::Button* button, const char* sound, std::function<void()> action) {
    if (!button) return;
    button->onClick.AddListener([sound, action = std::move(action)] {
        if (sound) ui::ScreenSound::Play(sound);
        action();
    });
}

}  // namespace

// Lists one tab, the progress bar and the device count; the other paths Awake looks up are not
// reported through this list. It is built on the first call, and the returned reference stays
// valid afterwards.
const ui::Needs& TopNav::LayoutNeeds() {
    static const ui::Needs needs = {
        {Paths::Tabs[0], "Toggle"}, {Paths::ProgressBar, "Image"}, {Paths::DeviceNum, "Text"}};
    return needs;
}

// The order matters: the parts are looked up first, then hidden or bound, because Bind silently
// does nothing for a pointer that is still null. A new button needs its lookup above its Bind
// call.
void TopNav::Awake() {
    m_Instance = this;
    const engine::GameObject& root = gameObject();
    // These label paths are written out here and not taken from Paths, so a node renamed in the
    // layout has to be changed in both places.
    ui::BindLanguageTexts(root, {{"Tabs/NavButton1/Text", "NavHome"},
                                 {"Tabs/NavButton2/Text", "NavLessons"},
                                 {"Tabs/NavButton3/Text", "NavLocal"},
                                 {"Buttons/Favorites/Label", "NavFavorites"},
                                 {"Buttons/Search/Label", "NavSearch"},
                                 {"Buttons/RankList/Label", "NavRankList"},
                                 {"Buttons/PK/Label", "NavPK"},
                                 {"Buttons/Staff/Label", "NavStaff"},
                                 {"Buttons/Metro/Label", "NavMetro"},
                                 {"Buttons/Blue/Label", "NavDevices"},
                                 {"Buttons/SysSet/Label", "NavSettings"},
                                 {"Buttons/Help/Label", "NavHelp"},
                                 {"Buttons/PlayerInfo/Label", "NavAccount"},
                                 {"Buttons/Quit/Label", "NavQuit"}});
    m_Ver = Part<engine::Text>(root, Paths::Ver);
    m_VerUpdateFlag = root.Find(Paths::VerUpdateFlag);
    m_StaffImg = Part<engine::Image>(root, Paths::StaffImg);
    m_MetroImg = Part<engine::Image>(root, Paths::MetroImg);
    // Each tab object is fetched twice: its rectangle for the width animation in OnNavButton, and
    // its toggle for the listener added in Start.
    for (size_t k = 0; k < 3; ++k) {
        m_NavGroup[k] = Part<engine::RectTransform>(root, Paths::Tabs[k]);
        m_NavButtons[k] = Part<engine::Toggle>(root, Paths::Tabs[k]);
    }
    ButtonFavorites = Part<engine::Button>(root, Paths::Favorites);
    ButtonSearch = Part<engine::Button>(root, Paths::Search);
    rankListButton = Part<engine::Button>(root, Paths::RankList);
    m_PKButton = Part<engine::Button>(root, Paths::PK);
    m_SysSet = Part<engine::Button>(root, Paths::SysSet);
    m_Blue = Part<engine::Button>(root, Paths::Blue);
    m_Quit = Part<engine::Button>(root, Paths::Quit);
    m_Staff = Part<engine::Button>(root, Paths::Staff);
    m_Metro = Part<engine::Button>(root, Paths::Metro);
    m_HelpButton = Part<engine::Button>(root, Paths::Help);
    m_PlayerInfo = Part<engine::Button>(root, Paths::PlayerInfo);
    m_DownloadProgressBG = Part<engine::Image>(root, Paths::Progress);
    progressBar = Part<engine::Image>(root, Paths::ProgressBar);
    progressText = Part<engine::Text>(root, Paths::ProgressText);
    m_DeviceNum = Part<engine::Text>(root, Paths::DeviceNum);
    m_DeviceRedPoint = root.Find(Paths::DeviceRedPoint);
    m_PKRedPoint = root.Find(Paths::PKRedPoint);

    // The switches are read once, while the bar is set up; changing them later does not bring a
    // button back. Hidden buttons still get their listeners below.
    if (CustomConfig::isHideVS) SetActive(m_PKButton, false);
    if (CustomConfig::isHideRank) SetActive(rankListButton, false);
    // The edition is derived from UserData::channel at this moment, so the channel must be set
    // before the bar awakes.
    const Edition edition = Edition::Of(UserData::channel);
    if (edition.HidesHelpButton()) SetActive(m_HelpButton, false);
    if (edition.HidesSecondLibraryTab()) SetActive(m_NavButtons[1], false);
    if (m_Ver) m_Ver->SetText(CHIPFALL_VERSION);

    Bind(m_SysSet, "Click1", [] {
        // The update is only offered: the player confirms and the download page opens.
        if (UserData::verUpdateFlag) Common::StartUpdate(false);
        // Runs whether or not an update was offered, so the offer never replaces the settings.
        ui::OpenSettings();
    });
    Bind(m_Blue, "Click1", [] { ui::OpenDeviceManager(); });
    // The device manager hears of every device, shown or not; the count is ours to show.
    DeviceMgrUI::reflashDeviceNum = [](int count) {
        // The callback is static and not tied to this object, so it asks for the current bar on
        // each call instead of capturing this.
        if (TopNav* nav = TopNav::Instance()) nav->ReflashDeviceNum(count);
    };
    Bind(m_Staff, "Click1", [this] { OnStaff(); });
    Bind(m_Metro, "Click", [this] { OnMetro(); });
    Bind(ButtonFavorites, "Cancel", [] { Home::OnFavorites(); });
    Bind(ButtonSearch, "Cancel", [] {
        if (SearchUI* search = SearchUI::Instance()) search->Show();
    });
    Bind(rankListButton, nullptr, [] { ui::OpenRankList(); });
    Bind(m_HelpButton, nullptr, [] { HelpUI::Show(Language::Get("Help_cn"), "Help_cn", 38, 30); });
    Bind(m_Quit, nullptr, [] {
        // The click itself quits nothing: AppManager::Quit is handed to the box as a callback, and
        // the second callback is null because declining needs no action.
        MessageBox::Show(
            Language::Get("QuitAppTitle"), Language::Get("QuitAppDesc"), MessageBoxType::YesOrNo,
            [] { AppManager::Quit(); }, nullptr, 36);
    });
    Bind(m_PlayerInfo, "Click1", [] { ui::OpenLogin(); });
    Bind(m_PKButton, "Click1", [this] {
        // Opening the room list counts as having seen the notice; the dot stays off until
        // ReflashRedPoint(true) is called.
        SetActive(m_PKRedPoint, false);
        ui::OpenRoomList();
    });

    // The library shares ownership of the listener, so it may outlive the bar. The callbacks hold
    // it weakly, since a shared pointer stored in the listener's own callback would keep it alive
    // forever. Comparing m_Instance with this touches no member, so a report arriving after
    // OnDestroy ends there.
    std::weak_ptr<ProgressListener> weak = m_Listener;
    m_Listener->OnDownloadProgress = [this, weak](const std::string& pkg, float progress,
                                                  const std::string& text) {
        if (weak.lock() && m_Instance == this) OnProgress(pkg, progress, text);
    };
    // The finish report carries no package name, so it hides the bar whichever download ended. A
    // later progress report for the current song shows it again.
    m_Listener->OnDownloadFinish = [this, weak] {
        if (weak.lock() && m_Instance == this) RefreshDownloadProgress(false, 0, "");
    };
    SetActive(m_DownloadProgressBG, false);
    SetActive(m_DeviceRedPoint, false);
    SetActive(m_PKRedPoint, false);
    RefreshInfo();
}

void TopNav::Start() {
    // One row per tab, in the order of m_NavButtons. The genre strings go to Home::OnChangeView
    // unchanged and do not pass through Language, unlike the tab captions, so they must not be
    // translated.
    static const struct {
        ScrollViewType view;
        const char* genre;
    } kTabs[3] = {
        {ScrollViewType::NetLib, "首页"}, {ScrollViewType::NetLib, "教材"}, {ScrollViewType::LocalLib, ""}};
    for (int k = 0; k < 3; ++k) {
        if (!m_NavButtons[static_cast<size_t>(k)]) continue;
        // k is captured by value because the loop variable is gone when the toggle fires. Turning
        // a tab off is ignored: going from tab 0 to tab 2 must change the view once, for tab 2
        // only.
        m_NavButtons[static_cast<size_t>(k)]->onValueChanged.AddListener([this, k](bool on) {
            if (!on) return;
            OnNavButton(k);
            OnChangeView(kTabs[k].view, kTabs[k].genre);
        });
    }
    // Stays below the loop, so the second tab already has its listener when it is switched on and
    // can load its view through it.
    if (CustomConfig::isHideHomePage) {
        SetActive(m_NavButtons[0], false);
        if (m_NavButtons[1]) m_NavButtons[1]->SetIsOn(true);
    }
}

// Clears the shared pointers only if this bar is still the registered one; destroying an older bar
// must not cut off its successor.
void TopNav::OnDestroy() {
    if (m_Instance == this) {
        m_Instance = nullptr;
        DeviceMgrUI::reflashDeviceNum = nullptr;
    }
}

// The chosen tab grows and shows its text; the others shrink to their icon. With idx 1 the widths
// move to 80, 200 and 80 over 0.2 seconds, and the heights stay as they are. An idx outside 0 to 2
// would leave all three narrow.
void TopNav::OnNavButton(int idx) {
    for (int k = 0; k < 3; ++k) {
        engine::RectTransform* tab = m_NavGroup[static_cast<size_t>(k)];
        if (!tab) continue;
        engine::Tween::Size(*tab, {k == idx ? kTabWide : kTabNarrow, tab->sizeDelta.y}, 0.2f);
        SetActive(tab->gameObject().Find("Text"), k == idx);
        SetActive(tab->gameObject().Find("Icon"), k != idx);
    }
}

// Also sends the song list back to its top, except for a subfolder, where the early return leaves
// the scroll position alone.
void TopNav::OnChangeView(ScrollViewType type, const std::string& genre) {
    ui::ScreenSound::Play("Cancel");
    Home::OnChangeView(type, genre);
    if (type == ScrollViewType::SubFolder) return;
    if (HomeUI* home = HomeUI::Instance(); home && home->m_ScrollRect[0]) {
        // In normalized terms 1 is the top of the list. StopMovement then ends any leftover glide,
        // which would otherwise carry the list away from the top again.
        home->m_ScrollRect[0]->SetVerticalNormalizedPosition(1);
        home->m_ScrollRect[0]->StopMovement();
    }
}

// Repaints the update flag and the two mode icons from the stored settings. Nothing here watches
// those values, so code that changes them elsewhere has to call this.
void TopNav::RefreshInfo() {
    SetActive(m_VerUpdateFlag, UserData::verUpdateFlag);
    if (m_StaffImg) m_StaffImg->color = LocalConfig::gameViewMode != 0 ? kOn : kOff;
    if (m_MetroImg) m_MetroImg->color = LocalConfig::isMetro ? kOn : kOff;
}

void TopNav::ReflashRedPoint(bool show) {
    SetActive(m_PKRedPoint, show);
    // The animation starts after the dot is activated, because an inactive object would not play
    // it.
    if (show && m_PKRedPoint) {
        if (auto* anim = m_PKRedPoint->GetComponent<engine::Animation>()) anim->Play();
    }
}

// The previous count is not stored but read back from the label. From "0" to 2 the dot appears and
// plays its animation; from 2 to 3 it is left as it is; at 0 it goes off.
void TopNav::ReflashDeviceNum(int num) {
    if (m_DeviceNum && m_DeviceNum->text() == "0" && num > 0) {
        SetActive(m_DeviceRedPoint, true);
        if (m_DeviceRedPoint) {
            if (auto* anim = m_DeviceRedPoint->GetComponent<engine::Animation>()) anim->Play();
        }
    } else if (num == 0) {
        SetActive(m_DeviceRedPoint, false);
    }
    // Must come last: written earlier, the new number would be compared with itself and the change
    // from zero would be missed.
    if (m_DeviceNum) m_DeviceNum->SetText(std::to_string(num));
}

// Sets visibility, fill and text together, then fits the background to the text. The value is a
// fraction, 0 for empty and 1 for full.
void TopNav::RefreshDownloadProgress(bool active, float value, const std::string& text) {
    SetActive(m_DownloadProgressBG, active);
    if (progressBar) progressBar->SetFillAmount(value);
    if (progressText) progressText->SetText(text);
    if (m_DownloadProgressBG && progressText) {
        if (auto* bg = m_DownloadProgressBG->rectTransform()) {
            // Axis 0 is the horizontal one. The text has to be set before this, as its preferred
            // width decides the size: a text 140 wide gives 140 + 260 = 400.
            bg->SetSizeWithCurrentAnchors(0, progressText->preferredWidth() + kProgressMargin);
        }
    }
}

// In the root folder no single song is open, so the bar is hidden before the package is even
// compared. Elsewhere only the current song's package moves the bar; reports for others leave it
// untouched.
void TopNav::OnProgress(const std::string& pkgName, float progress, const std::string& text) {
    if (HomeUI::m_PanelType == HomePanelType::RootFolder) {
        RefreshDownloadProgress(false, 0, "");
        return;
    }
    if (pkgName != HomeUI::m_CurSongPkgName) return;
    if (!text.empty()) {
        RefreshDownloadProgress(true, progress, text);
    } else {
        // Without a ready text the percentage is built here: a progress of 0.42 fills 0.42 of the
        // bar and passes 42 to the "Downloading" format.
        RefreshDownloadProgress(true, progress,
                                engine::FormatText(Language::Get("Downloading"), progress * 100.f));
    }
}

void TopNav::OnStaff() {
    // Switches between 0 and 2 only. A stored mode of 1 counts as on, so the first press gives 0
    // and the next one 2.
    LocalConfig::gameViewMode = LocalConfig::gameViewMode <= 0 ? 2 : 0;
    engine::PreferenceStore& prefs = runtime().Prefs();
    // The explanation appears on the first press only, whichever way it switches. The key is
    // written before the box opens, so the next press finds it.
    if (!prefs.HasKey("TipsStaffMode")) {
        prefs.SetInt("TipsStaffMode", 1);
        MessageBox::Show(Language::Get("OpenStaffTitle"), Language::Get("OpenStaffDesc"),
                         MessageBoxType::Done, nullptr, nullptr, 30);
    }
    if (m_StaffImg) m_StaffImg->color = LocalConfig::gameViewMode == 2 ? kOn : kOff;
}

// Flips the setting and paints the icon from it; no other object is told here.
void TopNav::OnMetro() {
    LocalConfig::isMetro = !LocalConfig::isMetro;
    if (m_MetroImg) m_MetroImg->color = LocalConfig::isMetro ? kOn : kOff;
}

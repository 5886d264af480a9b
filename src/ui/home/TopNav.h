// The bar along the top of the home screen: the three library tabs, the feature buttons, the
// version, the download progress bar and the count of connected drum kits. One instance, made with
// the home screen. It follows song-package downloads through its listener. Main thread.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/GameObject.h"
#include "library/ProgressListener.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Animation;
class Button;
class Image;
class RectTransform;
class Text;
class Toggle;
}  // namespace engine

enum class ScrollViewType : int;

class TopNav : public engine::Component {
public:
    // What the set-up looks up under the bar's object.
    static const ui::Needs& LayoutNeeds();
    static constexpr engine::Color kOn{1, 0.68f, 0, 1};
    static constexpr engine::Color kOff{1, 1, 1, 1};
    static constexpr float kTabWide = 200;
    static constexpr float kTabNarrow = 80;
    static constexpr float kProgressMargin = 260;

    static TopNav* Instance() { return m_Instance; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnNavButton(int idx);
    void OnChangeView(ScrollViewType type, const std::string& genre);
    void RefreshInfo();
    void ReflashRedPoint(bool show);
    void ReflashDeviceNum(int num);
    void RefreshDownloadProgress(bool active, float value, const std::string& text);
    void OnStaff();
    void OnMetro();

    // The listener the library registers with each download.
    const std::shared_ptr<ProgressListener>& Listener() const { return m_Listener; }

    engine::Text* m_Ver = nullptr;
    engine::GameObject* m_VerUpdateFlag = nullptr;
    engine::Image* m_StaffImg = nullptr;
    engine::Image* m_MetroImg = nullptr;
    std::array<engine::RectTransform*, 3> m_NavGroup{};
    std::array<engine::Toggle*, 3> m_NavButtons{};
    engine::Button* ButtonFavorites = nullptr;
    engine::Button* ButtonSearch = nullptr;
    engine::Button* rankListButton = nullptr;
    engine::Button* m_PKButton = nullptr;
    engine::Button* m_SysSet = nullptr;
    engine::Button* m_Blue = nullptr;
    engine::Button* m_Quit = nullptr;
    engine::Button* m_Staff = nullptr;
    engine::Button* m_Metro = nullptr;
    engine::Button* m_HelpButton = nullptr;
    engine::Button* m_PlayerInfo = nullptr;
    engine::Image* m_DownloadProgressBG = nullptr;
    engine::Image* progressBar = nullptr;
    engine::Text* progressText = nullptr;
    engine::Text* m_DeviceNum = nullptr;
    engine::GameObject* m_DeviceRedPoint = nullptr;
    engine::GameObject* m_PKRedPoint = nullptr;

private:
    void OnProgress(const std::string& pkgName, float progress, const std::string& text);

    std::shared_ptr<ProgressListener> m_Listener = std::make_shared<ProgressListener>();
    static inline TopNav* m_Instance = nullptr;
};

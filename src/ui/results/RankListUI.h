// The rank-list screen: the game server's skill list and score list on two tabs. Each list is kept
// when it arrives and asked for again at most once every 600 s of the frame clock per list. Main
// thread only.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class Toggle;
}  // namespace engine

class RankListUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/RankListUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr double kRequestPeriod_s = 600;

    static RankListUI* Instance();
    static RankListUI* Existing() { return m_Instance; }
    // Sends the request for a list type; the program's default goes to the game server.
    static std::function<void(const std::string&)>& RequestHook();

    void Awake() override;
    void OnDestroy() override;
    void Show() override;
    void SetRankList(const nlohmann::json& rankList, const std::string& type);

    engine::Button* btnClose = nullptr;
    engine::GameObject *m_ItemScoreTemp = nullptr, *m_ItemSkillTemp = nullptr;
    engine::GameObject* m_Content = nullptr;
    engine::Toggle *NavButton1 = nullptr, *NavButton2 = nullptr;
    engine::Color m_Color1{0.23f, 0.39f, 0.62f, 1};
    engine::Color m_Color2{0.17f, 0.30f, 0.47f, 1};
    double m_GetScoreTimer = 0, m_GetSkillTimer = 0;
    std::string currentType = "skill";
    std::vector<engine::GameObject*> m_ItemList;
    std::map<std::string, nlohmann::json> m_JsonDataList;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    double& TimerOf(const std::string& type) { return type == "score" ? m_GetScoreTimer : m_GetSkillTimer; }
    double Now() const;
    void OnTab(const std::string& type);
    void ClearRows();

    static inline RankListUI* m_Instance = nullptr;
    engine::TaskId m_CoroutineHandle = 0;
};

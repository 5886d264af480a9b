// The results screen at the end of a play run. The normal face shows one player's figures with
// the score counted up on screen, the fever bonus counted on after it, the grade picture and the
// song's rank list on a second tab; its actions restart the song, go back or start a random song.
// The versus face shows both players side by side with grades and a win mark; its only action
// is going back. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Animation;
class Image;
class Text;
class Toggle;
}  // namespace engine

class PlayerData;

class SettlementUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/SettlementUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr const char* kGradePrefix = "UI/SettlementPanel/";
    static constexpr float kCount_s = 2.0f;
    static constexpr float kFeverFade_s = 0.4f;
    using callbackDelegate = std::function<void()>;

    // What the screen reaches outside itself; the defaults are the program's, tests replace them.
    struct Services {
        std::function<std::string()> songTitle;             // the current run's song
        std::function<int()> fullCredit;                    // the current run's current player's
        std::function<void()> leaveRun;                     // the current run's GameExit
        std::function<void()> randomStart;                  // random play from the library
        std::function<void(int)> requestSongRank;           // the song's rank list from the server
        std::function<std::string()> ownClientId;           // the versus client's own id
        std::function<void(const std::string&)> sendEvent;  // the local event feed
    };
    static Services& Hooks();

    static SettlementUI* Instance();
    // Null unless the screen was made (the server's replies only update it when it exists).
    static SettlementUI* Existing() { return m_Instance; }

    void Awake() override;
    void OnDestroy() override;

    void Show(const PlayerData& playerData, callbackDelegate restart, callbackDelegate back);
    // The versus results from the server's list of player entries.
    void Show(const nlohmann::json& data, callbackDelegate back);
    using BaseUI::Show;

    void RestartGame();
    void BackToHome();
    void RandomStart();
    void RefreshInfo(int songID) { m_SongID = songID; }
    void SetSongRankList(const nlohmann::json& rankList);
    void OnSelect(int idx);
    static std::string GetGradeStr(int score, int fullCredit);

    engine::GameObject *m_NormalPanel = nullptr, *m_VSPanel = nullptr;
    std::array<engine::GameObject*, 2> m_SelectedPic{};
    engine::Animation* m_AnimNormalGrade = nullptr;
    engine::GameObject* m_RankItemTemp = nullptr;
    engine::GameObject* m_RankContent = nullptr;
    engine::GameObject *m_ScorePanel = nullptr, *m_RankPanel = nullptr;
    engine::Toggle *NavButton1 = nullptr, *NavButton2 = nullptr;
    engine::Text *songNameText = nullptr, *scoreText = nullptr, *feverScoreText = nullptr,
                 *perfectText = nullptr, *goodText = nullptr, *missText = nullptr, *maxComboText = nullptr,
                 *accurateText = nullptr, *stableText = nullptr;
    engine::Image* gradeImg = nullptr;
    struct Side {
        engine::Text *name = nullptr, *score = nullptr, *perfect = nullptr, *good = nullptr, *miss = nullptr,
                     *maxCombo = nullptr;
        engine::Image* grade = nullptr;
        engine::GameObject* win = nullptr;
    };
    engine::Text* songNameText_VS = nullptr;
    Side m_Left, m_Right;
    int m_SongID = 0;
    callbackDelegate backFun, restartFun;
    std::vector<engine::GameObject*> m_RankList;
    engine::Color m_Color1{0.23f, 0.39f, 0.62f, 1};
    engine::Color m_Color2{0.17f, 0.30f, 0.47f, 1};
    int m_CurSelected = 0;
    bool m_IsVersus = false;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;
    void OnPadEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    void ResetTexts();
    void ClearRankRows();
    void OnScoreTab(bool on);
    void OnRankTab(bool on);
    void SetGrade(engine::Image* image, const std::string& grade);
    void CountScore(float from, float to, std::function<void()> done);
    void BuildKeyActions();

    static inline SettlementUI* m_Instance = nullptr;
    engine::TaskId m_CoroutineHandle = 0;
    uint64_t m_Opening = 0;  // counts openings, so a late count of an earlier one stops
    ui::KeyActions m_KeyActions;
};

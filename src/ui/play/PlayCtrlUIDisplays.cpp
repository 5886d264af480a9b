// The overlay's play-time displays: combo, score and fever bonus with their fade, the versus
// header, the power bar and the player rows.
#include <string>

#include "core/Language.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/render/Sprite.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/PlayCtrlUIPaths.h"

namespace {

// Puts the values pushed in during a run on screen as text, colour fades, fill amounts and copied
// player rows. The combo opens the way for the rest: a changed combo number sets m_IsComboShow and
// stamps m_ComboTimer, and the score and fever bonus are shown only while that flag is set.
// FadeComboLabels fades the four labels out but touches neither flag nor timer. The rows need
// BuildPlayerRows first, since RefreshPlayerData works only on what that put in m_PlayerDataObj.
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kClear{0, 0, 0, 0};
constexpr float kNumFade_s = 0.16f, kWordFade_s = 0.18f, kScoreFade_s = 0.2f;
// The power light's red, fully transparent while the light is off.
constexpr engine::Color kPowerLightOff{1, 0.18431373f, 0.18431373f, 0};

// A missing label is skipped here, so callers can pass optional widgets unchecked.
void Fade(engine::Text* t, const engine::Color& to, float duration) {
    if (t) engine::Tween::ColorTo(*t, t->gameObject(), to, duration);
}

// A label that shows `value` unless it shows it already; false when nothing changed.
bool ShowNumber(engine::Text* t, int value) {
    if (!t) return false;
    const std::string text = std::to_string(value);
    // The label's own text serves as the record of the last value: a label at "12" given 12
    // returns false, and OnSetComboNum then restarts neither animation nor timer.
    if (t->text() == text) return false;
    t->SetText(text);
    return true;
}

std::shared_ptr<const engine::Sprite> HeadSprite(int i) {
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "UI/Play/head_" + std::to_string(i);
    texture->width = texture->height = 64;
    auto sprite = std::make_shared<engine::Sprite>();
    // The name is copied before the texture is moved into the sprite below; for i = 3 it is
    // "UI/Play/head_3". No pixels are loaded here.
    sprite->name = texture->name;
    sprite->rect = {0, 0, 64, 64};
    sprite->texture = std::move(texture);
    return sprite;
}

}  // namespace

void PlayCtrlUI::OnSetComboNum(int combo) {
    if (combo <= 0 || !ShowNumber(m_ComboNum, combo)) return;
    m_ComboTimer = static_cast<float>(runtime().Loop().FrameTime());
    if (m_Combo) {
        if (auto* anim = m_Combo->gameObject().GetComponent<engine::Animation>()) {
            anim->Stop();
            anim->Play();
        }
    }
    m_IsComboShow = true;
    Fade(m_ComboNum, kWhite, kNumFade_s);
    Fade(m_Combo, kWhite, kWordFade_s);
}

void PlayCtrlUI::OnSetScoreNum(int score) {
    // Until a combo has been shown the score is dropped, text included, so on a first hit the
    // combo has to arrive before the score.
    if (!m_IsComboShow || !m_ScoreNum) return;
    m_ScoreNum->SetText(std::to_string(score));
    Fade(m_ScoreNum, kWhite, kScoreFade_s);
}

void PlayCtrlUI::OnSetFeverScoreNum(int feverScore, bool isFever) {
    if (!m_FeverScoreNum) return;
    if (m_IsComboShow && isFever) {
        m_FeverScoreNum->SetText(engine::FormatText("Fever +{0}", feverScore));
        Fade(m_FeverScoreNum, kWhite, kScoreFade_s);
    } else {
        // The old text stays while the label fades, so the bonus does not vanish at once.
        Fade(m_FeverScoreNum, kClear, kScoreFade_s);
    }
}

void PlayCtrlUI::FadeComboLabels() {
    Fade(m_ComboNum, kClear, kNumFade_s);
    Fade(m_Combo, kClear, kWordFade_s);
    Fade(m_ScoreNum, kClear, kScoreFade_s);
    Fade(m_FeverScoreNum, kClear, kScoreFade_s);
}

void PlayCtrlUI::ShowVersusHeader() {
    if (m_PlayerDataRoot) m_PlayerDataRoot->SetActive(false);
    if (m_VSRoot) m_VSRoot->SetActive(true);
    // The scores and combos start from "0" here because OnSetPKCombo ignores a combo of 0 and
    // could not reset them.
    for (engine::Text* t : {m_LeftScore, m_RightScore, m_LeftComboNum, m_RightComboNum}) {
        if (t) t->SetText("0");
    }
    if (m_SongName) m_SongName->SetText(m_Run->SongTitle());
    const std::string own = m_Run->OwnClientId();
    for (const auto& [id, nickname] : m_Run->VersusPlayers()) {
        // Names are plain text: a label never reads markup.
        const std::string name = nickname.empty() ? Language::Get("Anonymous") : nickname;
        // The own client goes left and any other id right, whatever the order of the list.
        engine::Text* label = id == own ? m_LeftName : m_RightName;
        if (label) label->SetText(name);
    }
}

void PlayCtrlUI::OnSetPKScore(int score, bool left) {
    if (engine::Text* t = left ? m_LeftScore : m_RightScore) t->SetText(std::to_string(score));
}

void PlayCtrlUI::OnSetPKCombo(int combo, bool left) {
    if (combo <= 0) return;
    ShowNumber(left ? m_LeftComboNum : m_RightComboNum, combo);
}

void PlayCtrlUI::OnSetPowerProgress(float power) {
    // Power comes in percent: 25 becomes a fill of 0.25.
    if (m_PowerProgress) m_PowerProgress->SetFillAmount(power * 0.01f);
}

void PlayCtrlUI::OnStopPowerProgressLight() {
    if (!m_PowerLight) return;
    if (engine::GameObject* light = m_PowerLight->gameObject().Find(PlayCtrlUIPaths::PowerLightImage)) {
        if (auto* image = light->GetComponent<engine::Image>()) image->color = kPowerLightOff;
    }
    m_PowerLight->Stop();
}

void PlayCtrlUI::OnClickPowerProgressLight() {
    if (m_PowerLight) m_PowerLight->Play();
}

void PlayCtrlUI::BuildPlayerRows() {
    if (!m_PlayerDataRoot) return;
    engine::GameObject* templ = m_PlayerDataRoot->GetChild(0);
    if (!templ) return;
    templ->SetActive(false);
    for (int i = 0; i < kPlayerRows; ++i) {
        engine::GameObject& row = runtime().Instantiate(*templ, m_PlayerDataRoot);
        row.SetName(std::to_string(i));
        if (auto* toggle = row.GetComponent<engine::Toggle>()) {
            // Row 0 starts selected without notifying listeners, so building the rows does not ask
            // the run to change player.
            if (i == 0) toggle->SetIsOnWithoutNotify(true);
            toggle->onValueChanged.AddListener([i](bool on) {
                // Only the row being switched on acts. m_Run is static and read at the click, so
                // the rows follow a later run without being rebuilt.
                if (on && m_Run && m_Run->HasStaffLogic()) m_Run->StaffChangePlayer(i);
            });
        }
        if (engine::GameObject* head = row.Find(PlayCtrlUIPaths::RowHead)) {
            if (auto* image = head->GetComponent<engine::Image>()) image->sprite = HeadSprite(i);
        }
        row.SetActive(false);
        m_PlayerDataObj.push_back(&row);
    }
}

void PlayCtrlUI::RefreshPlayerData() {
    // No run counts as 0 players, which hides every row and keeps m_Run from being used below.
    // With 3 players rows 0 to 2 show and 3 to 9 hide; players beyond the tenth get no row.
    const int players = m_Run ? m_Run->PlayerCount() : 0;
    for (int i = 0; i < static_cast<int>(m_PlayerDataObj.size()); ++i) {
        engine::GameObject* row = m_PlayerDataObj[static_cast<size_t>(i)];
        const bool shown = i < players;
        row->SetActive(shown);
        if (!shown) continue;
        const auto [score, miss] = m_Run->PlayerScoreAndMiss(i);
        if (engine::GameObject* o = row->Find(PlayCtrlUIPaths::RowScore)) {
            if (auto* t = o->GetComponent<engine::Text>()) t->SetText("Score : " + std::to_string(score));
        }
        if (engine::GameObject* o = row->Find(PlayCtrlUIPaths::RowMiss)) {
            if (auto* t = o->GetComponent<engine::Text>()) t->SetText("Miss : " + std::to_string(miss));
        }
    }
}

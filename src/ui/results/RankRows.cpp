// Rank rows.
#include "ui/results/RankRows.h"

#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"

namespace ui {

// Turns the members of server rows into label texts, tints row backgrounds and reveals built rows
// in order. FillScoreRow reads through JsonText and writes through SetChildText, so a missing
// member gives an empty text and a missing child is passed over.
std::string JsonText(const nlohmann::json& row, const char* key) {
    if (!row.is_object()) return "";
    const auto it = row.find(key);
    if (it == row.end()) return "";
    // Strings are read with get because dump would leave the quotes around them; for the other
    // kinds dump gives the bare text, such as 42 or true.
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    return "";
}

// "2024-05-01 12:30" gives "2024-05-01". Without a blank, find returns npos and substr takes the
// whole text, so an empty one stays empty.
std::string DatePart(const std::string& timeStr) { return timeStr.substr(0, timeStr.find(' ')); }

void SetChildText(engine::GameObject& row, const char* path, const std::string& text) {
    engine::GameObject* o = row.Find(path);
    if (auto* t = o ? o->GetComponent<engine::Text>() : nullptr) t->SetText(text);
}

const ui::Needs& ScoreRowNeeds() {
    static const ui::Needs needs = {{kRowBG, "Image"}, {"date", "Text"}};
    return needs;
}

void SetChildColor(engine::GameObject& row, const char* path, const engine::Color& color) {
    engine::GameObject* o = row.Find(path);
    if (auto* image = o ? o->GetComponent<engine::Image>() : nullptr) image->color = color;
}

void FillScoreRow(engine::GameObject& row, const nlohmann::json& entry, int position) {
    SetChildText(row, "index", std::to_string(position) + ".");
    SetChildText(row, "title", JsonText(entry, "title"));
    SetChildText(row, "nickname", JsonText(entry, "nickname"));
    SetChildText(row, "dtxLabel", JsonText(entry, "dtxLabel"));
    SetChildText(row, "score", "score: " + JsonText(entry, "score"));
    SetChildText(row, "date", DatePart(JsonText(entry, "timeStr")));
}

// Both parameters are taken by value because the coroutine lives on after the call that made it;
// references could dangle after the first wait.
engine::Task RevealRows(std::vector<engine::GameObject*> rows, std::function<bool()> shown) {
    for (engine::GameObject* row : rows) {
        if (!shown()) continue;
        row->SetActive(true);
        if (auto* anim = row->GetComponent<engine::Animation>()) anim->Play();
        co_await engine::WaitSeconds(kRankRevealStep_s);
    }
}

}  // namespace ui

// What the rank lists of the results screen and the rank-list screen share: the text of a member
// of a server row whatever its JSON kind, the filling of a score row, and the reveal of built rows
// one every 0.01 s. Server texts go into plain labels only.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "ui/framework/LayoutNeeds.h"

namespace ui {

inline constexpr double kRankRevealStep_s = 0.01;
inline constexpr engine::Color kRankColor1{0.23f, 0.39f, 0.62f, 1};
inline constexpr engine::Color kRankColor2{0.17f, 0.30f, 0.47f, 1};

// A string as it is, a number or a bool as its text, anything else (or a missing member) "".
std::string JsonText(const nlohmann::json& row, const char* key);
// The text up to its first blank (all of it without one).
std::string DatePart(const std::string& timeStr);
// The label of the child at `path`, when there is one.
void SetChildText(engine::GameObject& row, const char* path, const std::string& text);
void SetChildColor(engine::GameObject& row, const char* path, const engine::Color& color);
// The background a row is tinted by.
inline constexpr const char* kRowBG = "BG";
// What a score row's template must hold (its other labels are filled when they are there).
const ui::Needs& ScoreRowNeeds();
// "index", "title", "nickname", "dtxLabel", "score", "date" of a score row; position from 1.
void FillScoreRow(engine::GameObject& row, const nlohmann::json& entry, int position);
// Each row in order is made visible and its animation played, then the task waits 0.01 s; rows
// reached while `shown` says no are passed over and stay hidden.
engine::Task RevealRows(std::vector<engine::GameObject*> rows, std::function<bool()> shown);

}  // namespace ui

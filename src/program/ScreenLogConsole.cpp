// Console drawing.
#include "program/ScreenLogConsole.h"

#include <imgui.h>

#include "core/ScreenLog.h"

namespace program {
namespace {

// The console's design height; only the height is used, so it scales with the screen's height.
constexpr float kDesignHeight = 480.0f;
// ImGui's own text size in that space.
constexpr float kTextHeight = 13.0f;

ImVec4 LineColour(engine::LogType type) {
    switch (type) {
        case engine::LogType::Error:
        case engine::LogType::Exception:
            return {1, 0, 0, 1};
        case engine::LogType::Warning:
            return {0, 0, 1, 1};
        default:
            return {0, 0, 0, 1};
    }
}

}  // namespace

engine::ImGuiLayer::Hook ScreenLogConsole::Hook() {
    return {[] { return ScreenLog::isShowScreenLog.load(); }, [] { Draw(); }};
}

void ScreenLogConsole::Draw() {
    ImGuiIO& io = ImGui::GetIO();
    const float fy = io.DisplaySize.y / kDesignHeight;
    io.FontGlobalScale = kTextHeight * fy / engine::ImGuiLayer::kFontPixels;
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 1, 1, 0.8f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_AlwaysVerticalScrollbar;
    ImGui::SetNextWindowBgAlpha(0.8f);
    if (ImGui::Begin("ScreenLog", nullptr, flags)) {
        ImGui::PushTextWrapPos(0);
        for (const auto& line : ScreenLog::Lines()) {
            // Log texts are shown as they stand: never a format string.
            ImGui::PushStyleColor(ImGuiCol_Text, LineColour(line.type));
            ImGui::TextUnformatted(line.text.c_str(), line.text.c_str() + line.text.size());
            ImGui::PopStyleColor();
        }
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

}  // namespace program

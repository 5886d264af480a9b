// Dear ImGui on the window, for immediate-mode drawing over everything else (the log console).
// The engine knows nothing of what is drawn: the program installs a hook that says whether it
// wants to draw this frame and then draws with ImGui calls. The font is the program's CJK font,
// so Chinese log lines show.
#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/gl/FontLocator.h"

union SDL_Event;

namespace engine {

class Window;

class ImGuiLayer {
public:
    struct Hook {
        std::function<bool()> wanted;  // false: nothing to draw, the frame costs nothing
        std::function<void()> draw;    // ImGui calls, between the frame's start and its end
    };

    // The console font's glyphs are made at this size; a hook scales them with FontGlobalScale.
    static constexpr float kFontPixels = 32.0f;

    // Main thread, context current. Nothing, with the reason in `error`, when the backends fail.
    static std::unique_ptr<ImGuiLayer> Create(Window& window, const FontFile* font, std::string& error);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    void SetHook(Hook hook) { m_Hook = std::move(hook); }
    void ProcessEvent(const SDL_Event& event);
    // Draws the hook's frame over what is in the framebuffer; true when it drew.
    bool Render(glm::ivec2 framebuffer);

private:
    ImGuiLayer() = default;

    Hook m_Hook;
    bool m_Backends = false;
    void* m_Context = nullptr;
};

}  // namespace engine

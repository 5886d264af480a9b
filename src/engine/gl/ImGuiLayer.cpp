// ImGui context, backends and frame.
#include "engine/gl/ImGuiLayer.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "engine/Log.h"
#include "engine/window/Window.h"

namespace engine {
// Sets up one ImGui context with the SDL and OpenGL backends on a window, then draws one hook's
// ImGui calls per frame. Create builds it in the order context, font, SDL backend, OpenGL backend,
// and m_Context and m_Backends record how far it came, so the destructor undoes just that part.
// Events go straight to the SDL backend, while Render makes the context current, starts a frame,
// runs the hook and draws the result.
std::unique_ptr<ImGuiLayer> ImGuiLayer::Create(Window& window, const FontFile* font, std::string& error) {
    std::unique_ptr<ImGuiLayer> layer(new ImGuiLayer());
    IMGUI_CHECKVERSION();
    ImGuiContext* ctx = ImGui::CreateContext();
    layer->m_Context = ctx;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini in the working folder
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    if (font) {
        ImFontConfig cfg;
        cfg.FontNo = font->index;
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        if (!io.Fonts->AddFontFromFileTTF(font->path.c_str(), kFontPixels, &cfg,
                                          io.Fonts->GetGlyphRangesChineseSimplifiedCommon())) {
            Log::Warning("console font not loaded: " + font->path);
            io.Fonts->AddFontDefault();
        }
    } else {
        io.Fonts->AddFontDefault();
    }
    // From here an early return destroys the layer: m_Context is set and m_Backends is still
    // false, so the destructor frees the context alone.
    if (!ImGui_ImplSDL2_InitForOpenGL(window.Handle(), window.GlContext())) {
        error = "ImGui SDL backend";
        return nullptr;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        // The destructor skips both backends while m_Backends is false, so the SDL one, already
        // started, has to be shut down here.
        ImGui_ImplSDL2_Shutdown();
        error = "ImGui OpenGL backend";
        return nullptr;
    }
    layer->m_Backends = true;
    return layer;
}

ImGuiLayer::~ImGuiLayer() {
    if (!m_Context) return;
    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(m_Context));
    if (m_Backends) {
        // The backends keep their state with the current context, so they go before it, in the
        // reverse of their start order.
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(static_cast<ImGuiContext*>(m_Context));
}

void ImGuiLayer::ProcessEvent(const SDL_Event& event) { ImGui_ImplSDL2_ProcessEvent(&event); }

bool ImGuiLayer::Render(glm::ivec2 framebuffer) {
    // A hook without `wanted` is drawn every frame; one without `draw` never is.
    if (!m_Hook.draw || (m_Hook.wanted && !m_Hook.wanted())) return false;
    if (framebuffer.x <= 0 || framebuffer.y <= 0) return false;
    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(m_Context));
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // An exception from the hook must not leave the frame open: after the catch, Render still
    // closes it and draws what was recorded so far.
    try {
        m_Hook.draw();
    } catch (const std::exception& e) {
        Log::Exception(std::string("console drawing: ") + e.what());
    }
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    return true;
}

}  // namespace engine

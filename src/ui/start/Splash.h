// The start screen: prepares paths, language, channel, drum-kit presets, settings and the sound
// front, then fades the logo in, prepares the main scene behind a progress bar, fades the logo
// out and opens the main scene. Without a window nobody sees the logo: the main scene opens at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/AppConst.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Image;
}

class Splash : public engine::Component {
public:
    static constexpr const char* kLayout = "Prefab/UI/Splash";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr float kFadeSeconds = 1.0f;
    static constexpr float kFadeOutDelay = 1.5f;
    // The held-back scene load stops here until it is let through.
    static constexpr float kHeldProgress = 0.9f;

    static Splash* Instance() { return m_Instance; }

    ServerAndress Server = ServerAndress::本机调试;
    ServerAndress VsServer = ServerAndress::本机调试;

    engine::Image* logo = nullptr;
    engine::Image* bg = nullptr;
    engine::GameObject* m_ProgressRoot = nullptr;
    engine::Image* m_Slider = nullptr;

    // The logo fade and the progress bar run (a window shows them).
    bool m_PlayLogo = false;
    // What the main scene needs prepared before it opens: layout resources, read one a frame.
    std::vector<std::string> m_MainResources;

    void Start() override;
    void OnDestroy() override;

    bool SequenceDone() const { return m_Done; }

    // The version text with its dots removed as a number; any other character is skipped.
    static int VersionNumber(std::string_view version);

    engine::Task LoadChanINI();
    engine::Task LoadPadINI();
    engine::Task TweenLogo();
    // Prepares the main scene and opens it.
    engine::Task LoadScene();
    // Prepares the main scene, the bar following; the progress stops at kHeldProgress.
    engine::Task PrepareMainScene();
    float LoadProgress() const;

private:
    engine::Task StartSequence();
    void FindLayoutParts(engine::GameObject& root);
    void LoadPackagedLogo();
    void ActivateMainScene();

    static inline Splash* m_Instance = nullptr;
    engine::GameObject* m_View = nullptr;
    size_t m_Loaded = 0;
    bool m_Done = false;
};

// The start screen: prepares paths, language, channel, drum-kit presets, settings and the sound
// front, then opens the main scene.
#pragma once

#include "core/AppConst.h"
#include "engine/GameObject.h"
#include "engine/Task.h"

class Splash : public engine::Component {
public:
    static Splash* Instance() { return m_Instance; }

    ServerAndress Server = ServerAndress::本机调试;
    ServerAndress VsServer = ServerAndress::本机调试;

    void Start() override;
    void OnDestroy() override;

    bool SequenceDone() const { return m_Done; }

private:
    engine::Task StartSequence();
    void LoadChanINI();
    void LoadPadINI();

    static inline Splash* m_Instance = nullptr;
    bool m_Done = false;
};

// The lane scenes the scene factory gives drum runs in the program: the spline lane scene for
// factory number 1 and the default lane scene for number 3; the other numbers keep the null scene
// until their own scenes exist. It owns the skin cache, so that a skin's pictures are read once for
// all runs.
#pragma once

#include "game/IRunScenes.h"
#include "scenes/skin/SkinTextureCache.h"

class LaneScenes : public IRunScenes {
public:
    BaseGameScene* CreateLaneScene(int number, engine::GameObject& root) override;
    SkinTextureCache& Skins() { return m_Skins; }

private:
    SkinTextureCache m_Skins;
};

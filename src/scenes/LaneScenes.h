// The lane scenes the scene factory gives drum runs in the program: the spline lane scene for
// factory number 1, the flat lane scene for 2, the default lane scene for 3 and the two-drum scene
// for 4 (the start sequence never asks for 2 and 4); the other numbers keep the null scene until
// their own scenes exist. It owns the skin cache, so that a skin's pictures are read once for all
// runs.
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

// The lane scenes the scene factory gives drum runs in the program: the default lane scene for
// factory number 3, the flat lane scene for 2 and the two-drum scene for 4 (which the start
// sequence never asks for); the other numbers keep the null scene until their own scenes exist. It owns
// the skin cache, so that a skin's pictures are read once for all runs.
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

// The one base behaviour of a scene that is not empty: the skin step takes a frame.
#include "game/BaseScene.h"

#include "game/GameRun.h"

engine::Task BaseScene::LoadSkin(std::string /*skinName*/, std::string /*keyNumber*/) {
    co_await engine::NextFrame();
}

void BaseScene::OnDestroy() {
    if (GameRun::m_GameScene == this) GameRun::m_GameScene = nullptr;
}

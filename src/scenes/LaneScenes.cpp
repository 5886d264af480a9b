// Which lane scene a factory number gets.
#include "scenes/LaneScenes.h"

#include "scenes/GameScene1.h"
#include "scenes/GameScene2.h"
#include "scenes/GameScene3.h"
#include "scenes/GameScene4.h"

BaseGameScene* LaneScenes::CreateLaneScene(int number, engine::GameObject& root) {
    if (number == 1) return GameScene1::Create(root, &m_Skins);
    if (number == 3) return GameScene3::Create(root, &m_Skins);
    // The start sequence never asks for these two; a run that does gets them.
    if (number == 2) return GameScene2::Create(root);
    if (number == 4) return GameScene4::Create(root);
    return nullptr;
}

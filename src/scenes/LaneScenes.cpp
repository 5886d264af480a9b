// Which lane scene a factory number gets.
#include "scenes/LaneScenes.h"

#include "scenes/GameScene1.h"
#include "scenes/GameScene3.h"

BaseGameScene* LaneScenes::CreateLaneScene(int number, engine::GameObject& root) {
    if (number == 1) return GameScene1::Create(root, &m_Skins);
    if (number == 3) return GameScene3::Create(root, &m_Skins);
    return nullptr;
}

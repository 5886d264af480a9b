// The null scene shows the run's lanes like every lane scene.
#include "game/NullGameScene.h"

#include "game/BaseGameLogic.h"
#include "game/GameRun.h"

void NullGameScene::Init(BaseGameLogic* logic) {
    BaseGameScene::Init(logic);
    if (logic && logic->m_Run) openLanes = logic->m_Run->openLanes;
}

// A drum-lane scene before its Init shows every lane.
#include "game/BaseGameScene.h"

#include <algorithm>

#include "game/BaseGameLogic.h"

BaseGameScene::BaseGameScene()
    : openLanes{ELane::LC, ELane::HH, ELane::SD, ELane::BD, ELane::HT, ELane::LT, ELane::FT, ELane::CY} {}

GameRun* BaseGameScene::Run() const { return m_Logic ? m_Logic->m_Run : nullptr; }

bool BaseGameScene::LaneIsOpen(ELane lane) const {
    return std::find(openLanes.begin(), openLanes.end(), lane) != openLanes.end();
}

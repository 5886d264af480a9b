// A drum-lane scene before its Init shows every lane.
#include "game/BaseGameScene.h"

BaseGameScene::BaseGameScene()
    : openLanes{ELane::LC, ELane::HH, ELane::SD, ELane::BD, ELane::HT, ELane::LT, ELane::FT, ELane::CY} {}

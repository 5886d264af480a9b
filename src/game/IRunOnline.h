// What a play run calls of the online side: the game server's results report and the versus
// client. Do-nothing until the online side installs itself (RunServices).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "game/PKHitContent.h"
#include "library/Folder.h"

class PlayerData;

// What the end of a solo drum run reports to the game server.
struct SettlementPayload {
    Folder song{FolderType::Song};
    std::shared_ptr<const PlayerData> stats;  // the current player's
    float playTime_s = 0;                     // unscaled, from the last start to the end
    bool isCheat = false;                     // assisted play
};

class IRunOnline {
public:
    virtual ~IRunOnline() = default;

    // Game server.
    virtual void Settlement(const SettlementPayload& /*payload*/) {}

    // Versus client.
    // One hit of the local player, on the main thread.
    virtual void VSSendEvent(const PKHitContent& /*content*/) {}
    virtual void VSSettlement(const nlohmann::ordered_json& /*content*/) {}
    virtual void VSReadyToWork() {}
    // True when the client holds a room record of a solo play opened as a room.
    virtual bool VSHoldsPhotobombRoom() { return false; }
    virtual void VSLeaveRoom(int /*reason*/) {}
};

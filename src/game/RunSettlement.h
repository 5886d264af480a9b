// The end of a drum run: the current player's results go to the versus server, or to the game
// server and the results screen, whose two buttons restart the song or leave it.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

class GameRun;
class PlayerData;

class RunSettlement {
public:
    // The drum logic's settlement, once per end of song (main thread). With isAutoFullCombo (the
    // logic's test switch) the game server hears nothing.
    static void Settle(GameRun& run, bool isAutoFullCombo);

    // The versus "Settlement" content: score, combo, perfect, good, miss, maxcombo.
    static nlohmann::ordered_json PKSettlementContent(const PlayerData& stats);

    // The results screen's buttons; nothing when the run has gone meanwhile.
    static void Restart(const std::weak_ptr<GameRun>& run);
    static void Back(const std::weak_ptr<GameRun>& run);
};

// The judgement windows, points, fever bonus, power drain and grade thresholds. The game server
// sends them once per login; until then no play run may start.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/Judge.h"

class GameRules {
public:
    struct TwistItem {
        float Twist = 2.0f;       // wobble amplitude of the track during fever
        float TwistRelax = 0.0f;  // share of the wobble on the first track node and the camera roll
    };

    struct CGlobalPara {
        int ReduceSpeed = 3;       // power gauge drain, units per second
        int ReduceSpeedMiss = 10;  // drain after a Miss of the first player
        float Twist = 2.0f;
        float TwistRelax = 0.1f;
        std::vector<TwistItem> TwistList;  // one per difficulty choice
    };

    // Windows in whole milliseconds against the absolute time error of a hit.
    struct CJudge {
        int Miss = 0;
        int Good = 0;
        int Perfect = 0;
    };

    struct CScore {
        int Miss = 0;
        int Good = 0;
        int Perfect = 0;  // also the unit of full credit
        int FeverGood = 0;
        int FeverPerfect = 0;
    };

    // Lowest share of full credit, in percent, for each grade.
    struct CSettlement {
        int SS = 0;
        int S = 0;
        int A = 0;
        int B = 0;
        int C = 0;
    };

    struct CGameConfig {
        CGlobalPara globalPara;
        CJudge Judge;
        CScore Score;
        CSettlement Settlement;
    };

    // Grade name -> threshold, in the order SS, S, A, B, C.
    using SettlementTable = std::vector<std::pair<std::string, int>>;

    // Maps the "result" object of the server's game-configuration reply. Keys are matched
    // exactly and unknown ones skipped; a key missing inside a member keeps its default. A value
    // of the wrong kind, a negative window or points value, or a missing "globalPara", "Judge",
    // "Score" or "Settlement" refuses the whole object: the error is logged and returned, and the
    // rules received before stay. The caller must not report the login as done then.
    static std::optional<std::string> SetGameRules(const nlohmann::ordered_json& config);
    static std::optional<std::string> SetGameRules(const nlohmann::json& config);

    // False until a configuration has been taken; a play run must not start before.
    static bool IsConfigReceived();

    // The configuration last taken, or an all-default one before that; never null. Swapped whole,
    // so a reader on the input thread sees one configuration, never a mix.
    static std::shared_ptr<const CGameConfig> gameConfig();

    // The grade thresholds of the configuration last taken (all 0 before).
    static SettlementTable m_Settlement();

    // The wobble entry of a difficulty choice; none before a configuration or past its list.
    static std::optional<TwistItem> GetTwistItem(int difficulty);

    // Combo rate by the combo count including the hit being scored.
    static float GetRate(int combo);
    // Points of one Good or Perfect at that combo; 0 for Miss and None.
    static int GetScore(Judge judgement, int combo);
    // Fever points of one Good or Perfect while fever is on; 0 otherwise.
    static int GetFeverScore(Judge judgement, bool fever);
    // Score of a run of that many drum chips all hit Perfect, rounded once.
    static int CalcFullCredit(int chips);
    // "SS" ... "C" by the share of full credit reached; "C" when full credit is below 1.
    static std::string GetGradeStr(int score, int fullCredit);

    // Back to no configuration received (a fresh application, tests).
    static void Reset();
};

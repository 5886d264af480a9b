// Mapping of the server's game configuration, and the score and grade arithmetic built on it.
#include "game/GameRules.h"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "charts/ChartMath.h"
#include "core/ConfigFields.h"
#include "core/GradeRule.h"
#include "engine/Log.h"

namespace {

using Json = nlohmann::ordered_json;

// Turns the server's JSON configuration into the rules the game scores by, and does the score,
// combo and credit sums with them. SetGameRules lets Map check and copy the configuration, and
// swaps in a new Snapshot only when no fault was found; until the first one the default values are
// in force. Readers take a shared pointer to the current snapshot, so the rules they hold stay
// whole and alive while others replace them. GetScore, GetFeverScore and CalcFullCredit fetch the
// rules when called and so follow a change at once.
struct Snapshot {
    bool received = false;
    GameRules::CGameConfig config;
};

// The snapshot is swapped whole under a lock held only to copy the pointer. (libstdc++ 12's
// atomic shared_ptr is reported as a race by ThreadSanitizer.)
class SnapshotSlot {
public:
    std::shared_ptr<const Snapshot> load() const {
        std::lock_guard lock(m_Mutex);
        return m_Snapshot;
    }
    void store(std::shared_ptr<const Snapshot> next) {
        std::lock_guard lock(m_Mutex);
        m_Snapshot.swap(next);  // the old one is released after the lock
    }

private:
    mutable std::mutex m_Mutex;
    // Not null from the start, so readers dereference it without a check; Reset too stores a
    // default snapshot and not a null pointer.
    std::shared_ptr<const Snapshot> m_Snapshot = std::make_shared<const Snapshot>();
};

SnapshotSlot& Current() {
    static SnapshotSlot current;
    return current;
}

// Reads one member after another and keeps the first fault.
class Reader {
public:
    const std::string& Error() const { return m_Error; }

    // The sub-object under key; a missing, null or non-object one is a fault.
    const Json* Member(const Json& parent, const char* key) {
        const auto it = parent.find(key);
        if (it == parent.end() || it->is_null()) {
            Fail(std::string(key) + " is missing");
            return nullptr;
        }
        if (!it->is_object()) {
            Fail(std::string(key) + " is not an object");
            return nullptr;
        }
        return &*it;
    }

    // A missing key leaves out at its default, and so does a faulty value; the fault then makes
    // Map refuse the whole configuration.
    void Int(const Json& obj, const std::string& where, const char* key, int& out, bool nonNegative) {
        const auto it = obj.find(key);
        if (it == obj.end()) return;
        int value = 0;
        if (!core::ReadInt32(*it, value)) return Fail(where + "." + key + " is not a 32-bit integer");
        if (nonNegative && value < 0) return Fail(where + "." + key + " is negative");
        out = value;
    }

    void Float(const Json& obj, const std::string& where, const char* key, float& out) {
        const auto it = obj.find(key);
        if (it == obj.end()) return;
        if (!it->is_number()) return Fail(where + "." + key + " is not a number");
        const auto value = static_cast<float>(it->get<double>());
        // Tested after narrowing to float: 1e300 is a valid double but becomes infinite as a
        // float, and is refused.
        if (!std::isfinite(value)) return Fail(where + "." + key + " is out of range");
        out = value;
    }

    // A missing or null list leaves out empty. An entry that is not an object ends the reading,
    // while a bad number inside an entry is noted and the walk goes on; either way Map discards
    // the result.
    void TwistList(const Json& obj, std::vector<GameRules::TwistItem>& out) {
        const auto it = obj.find("TwistList");
        if (it == obj.end() || it->is_null()) return;
        if (!it->is_array()) return Fail("globalPara.TwistList is not a list");
        for (const auto& entry : *it) {
            if (!entry.is_object()) return Fail("globalPara.TwistList holds an entry that is not an object");
            GameRules::TwistItem item;
            Float(entry, "globalPara.TwistList", "Twist", item.Twist);
            Float(entry, "globalPara.TwistList", "TwistRelax", item.TwistRelax);
            out.push_back(item);
        }
    }

    bool Ok() const { return m_Error.empty(); }

private:
    void Fail(std::string error) {
        if (m_Error.empty()) m_Error = std::move(error);
    }

    std::string m_Error;
};

std::optional<GameRules::CGameConfig> Map(const Json& j, std::string& error) {
    if (!j.is_object()) {
        error = "the configuration is not an object";
        return std::nullopt;
    }
    Reader r;
    const Json* global = r.Member(j, "globalPara");
    const Json* judge = r.Member(j, "Judge");
    const Json* score = r.Member(j, "Score");
    const Json* settlement = r.Member(j, "Settlement");
    // Tested before the four pointers are used: after a fault at least one of them is null.
    if (!r.Ok()) {
        error = r.Error();
        return std::nullopt;
    }
    // Starts from the defaults, so a key left out gets its default and not the value of the rules
    // in force before.
    GameRules::CGameConfig c;
    r.Int(*global, "globalPara", "ReduceSpeed", c.globalPara.ReduceSpeed, false);
    r.Int(*global, "globalPara", "ReduceSpeedMiss", c.globalPara.ReduceSpeedMiss, false);
    r.Float(*global, "globalPara", "Twist", c.globalPara.Twist);
    r.Float(*global, "globalPara", "TwistRelax", c.globalPara.TwistRelax);
    r.TwistList(*global, c.globalPara.TwistList);
    r.Int(*judge, "Judge", "Miss", c.Judge.Miss, true);
    r.Int(*judge, "Judge", "Good", c.Judge.Good, true);
    r.Int(*judge, "Judge", "Perfect", c.Judge.Perfect, true);
    r.Int(*score, "Score", "Miss", c.Score.Miss, true);
    r.Int(*score, "Score", "Good", c.Score.Good, true);
    r.Int(*score, "Score", "Perfect", c.Score.Perfect, true);
    r.Int(*score, "Score", "FeverGood", c.Score.FeverGood, true);
    r.Int(*score, "Score", "FeverPerfect", c.Score.FeverPerfect, true);
    r.Int(*settlement, "Settlement", "SS", c.Settlement.SS, false);
    r.Int(*settlement, "Settlement", "S", c.Settlement.S, false);
    r.Int(*settlement, "Settlement", "A", c.Settlement.A, false);
    r.Int(*settlement, "Settlement", "B", c.Settlement.B, false);
    r.Int(*settlement, "Settlement", "C", c.Settlement.C, false);
    if (!r.Ok()) {
        error = r.Error();
        return std::nullopt;
    }
    return c;
}

// The three difficulty choices of the power bar.
constexpr size_t difficultyCount = 3;

}  // namespace

// An empty result means success; a returned text is the reason for the refusal, and the rules in
// force are then unchanged.
std::optional<std::string> GameRules::SetGameRules(const nlohmann::ordered_json& config) {
    std::string error;
    auto mapped = Map(config, error);
    if (!mapped) {
        engine::Log::Error("Game configuration refused, the previous rules stay: " + error);
        return error;
    }
    if (mapped->globalPara.TwistList.size() < difficultyCount) {
        engine::Log::Warning(
            "Game configuration: TwistList has fewer entries than difficulties; the others keep the "
            "default track wobble");
    }
    auto next = std::make_shared<Snapshot>();
    next->received = true;
    next->config = std::move(*mapped);
    Current().store(std::move(next));
    engine::Log::Info("Game configuration received");
    return std::nullopt;
}

std::optional<std::string> GameRules::SetGameRules(const nlohmann::json& config) {
    return SetGameRules(nlohmann::ordered_json(config));
}

bool GameRules::IsConfigReceived() { return Current().load()->received; }

// The returned pointer aims at the config member but shares ownership of the whole snapshot, so
// the rules live as long as any caller holds it.
std::shared_ptr<const GameRules::CGameConfig> GameRules::gameConfig() {
    auto snapshot = Current().load();
    const CGameConfig* config = &snapshot->config;
    return {std::move(snapshot), config};
}

GameRules::SettlementTable GameRules::m_Settlement() {
    const auto s = Current().load()->config.Settlement;
    return {{"SS", s.SS}, {"S", s.S}, {"A", s.A}, {"B", s.B}, {"C", s.C}};
}

// Gives nothing before a configuration has arrived, or for a difficulty outside the list: with two
// entries, 0 and 1 are answered and 2 is not.
std::optional<GameRules::TwistItem> GameRules::GetTwistItem(int difficulty) {
    const auto snapshot = Current().load();
    const auto& list = snapshot->config.globalPara.TwistList;
    if (!snapshot->received || difficulty < 0 || static_cast<size_t>(difficulty) >= list.size()) {
        return std::nullopt;
    }
    return list[static_cast<size_t>(difficulty)];
}

// CalcFullCredit repeats these bands as sums, so a change to one needs the same change in the
// other. Combos 0 and 1 both give 1.0.
float GameRules::GetRate(int combo) {
    if (combo < 2) return 1.0f;
    if (combo < 100) return 1.1f;
    if (combo < 200) return 1.3f;
    if (combo < 300) return 1.5f;
    if (combo < 400) return 1.7f;
    if (combo < 500) return 1.9f;
    return 2.0f;
}

// Judgements other than Good and Perfect score 0. With a base of 100 and a combo of 150 the points
// are 100 * 1.3 = 130.
int GameRules::GetScore(Judge judgement, int combo) {
    const auto config = gameConfig();
    int base = 0;
    if (judgement == Judge::Good) {
        base = config->Score.Good;
    } else if (judgement == Judge::Perfect) {
        base = config->Score.Perfect;
    } else {
        return 0;
    }
    const float points = static_cast<float>(base) * GetRate(combo);
    return Kessaro::RoundHalfEvenToInt32(static_cast<double>(points));
}

int GameRules::GetFeverScore(Judge judgement, bool fever) {
    if (!fever) return 0;
    const auto config = gameConfig();
    if (judgement == Judge::Good) return config->Score.FeverGood;
    if (judgement == Judge::Perfect) return config->Score.FeverPerfect;
    return 0;
}

// The credit of n Perfects in one unbroken combo, rounded once at the end, whereas GetScore rounds
// each hit.
int GameRules::CalcFullCredit(int n) {
    if (n <= 0) return 0;
    // The sum of the combo rates of counts 1 .. n, band by band, in single precision.
    float rates = 0.0f;
    if (n < 100) {
        rates = static_cast<float>(n - 1) * 1.1f + 1.0f;
    } else if (n < 200) {
        // The added constant is the sum of the bands below: counts 1 to 99 give 1.0 + 98 * 1.1 =
        // 108.8, so n = 150 gives 51 * 1.3 + 108.8 = 175.1.
        rates = static_cast<float>(n - 99) * 1.3f + 108.8f;
    } else if (n < 300) {
        rates = static_cast<float>(n - 199) * 1.5f + 238.8f;
    } else if (n < 400) {
        rates = static_cast<float>(n - 299) * 1.7f + 388.8f;
    } else if (n < 500) {
        rates = static_cast<float>(n - 399) * 1.9f + 558.8f;
    } else {
        // 2n - 998 is 2 * (n - 499), the counts from 500 on at rate 2.0; 2LL keeps the doubling
        // from overflowing int.
        rates = static_cast<float>(2LL * n - 998) + 748.8f;
    }
    const float credit = rates * static_cast<float>(gameConfig()->Score.Perfect);
    return Kessaro::RoundHalfEvenToInt32(static_cast<double>(credit));
}

std::string GameRules::GetGradeStr(int score, int fullCredit) {
    return core::GradeOf(score, fullCredit, m_Settlement());
}

// Goes back to the defaults with received false; rules already handed out stay valid for their
// holders.
void GameRules::Reset() { Current().store(std::make_shared<const Snapshot>()); }

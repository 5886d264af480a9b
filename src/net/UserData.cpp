// Account data from the server replies.
#include "net/UserData.h"

#include <optional>

#include "engine/Log.h"
#include "net/ReplyFields.h"

namespace {

// Checks an account reply member by member into local values and writes the static fields only
// after the last check, so a refused reply cannot leave a mix of two accounts. Refuse logs the
// member's name and returns false, which lets each check leave SetUserData in one statement.
// ReadRecord does the same for the nested grade record. Reset is independent of replies and puts
// the fields back to their starting values.
bool Refuse(const char* member) {
    engine::Log::Warning(std::string("SetUserData: the account data has no usable \"") + member +
                         "\"; the account is unchanged");
    return false;
}

// The grade record of a non-empty "record" text (also taken when the server sends the object itself).
std::optional<PlayerRecord> ReadRecord(const nlohmann::json& record) {
    nlohmann::json object = record;
    if (record.is_string()) {
        // Parsing with exceptions off turns malformed text into a discarded value, which is not an
        // object and so fails the check below.
        object = nlohmann::json::parse(record.get_ref<const std::string&>(), nullptr, false);
    }
    if (!object.is_object()) return std::nullopt;
    PlayerRecord out;
    const struct {
        const char* key;
        int PlayerRecord::*field;
    } fields[] = {{"SS", &PlayerRecord::SS},     {"S", &PlayerRecord::S}, {"A", &PlayerRecord::A},
                  {"B", &PlayerRecord::B},       {"C", &PlayerRecord::C}, {"accurate", &PlayerRecord::Acc},
                  {"stable", &PlayerRecord::Sta}};
    for (const auto& f : fields) {
        const auto v = net::IntOf(net::Member(object, f.key));
        // One unusable grade refuses the whole record, so a partly filled one is never returned.
        if (!v) return std::nullopt;
        out.*f.field = *v;
    }
    return out;
}

}  // namespace

bool UserData::SetUserData(const nlohmann::json& data) {
    const auto uid = net::IntOf(net::Member(data, "uid"));
    if (!uid) return Refuse("uid");
    auto newToken = net::TextOf(net::Member(data, "token"));
    if (!newToken) return Refuse("token");
    auto newMobile = net::TextOf(net::Member(data, "mobile"));
    if (!newMobile) return Refuse("mobile");
    auto newNickname = net::TextOf(net::Member(data, "nickname"));
    if (!newNickname) return Refuse("nickname");
    const auto newExp = net::IntOf(net::Member(data, "exp"));
    if (!newExp) return Refuse("exp");
    const auto newLevel = net::IntOf(net::Member(data, "level"));
    if (!newLevel) return Refuse("level");
    const auto newUpgradExp = net::IntOf(net::Member(data, "upgradExp"));
    if (!newUpgradExp) return Refuse("upgradExp");
    const nlohmann::json* record = net::Member(data, "record");
    if (!record || !(record->is_string() || record->is_object())) return Refuse("record");
    std::optional<PlayerRecord> newRecord;
    // Empty text passes with newRecord unset. The text "{}" does not: it is parsed, lacks "SS" and
    // refuses the whole reply.
    if (!(record->is_string() && record->get_ref<const std::string&>().empty())) {
        newRecord = ReadRecord(*record);
        if (!newRecord) return Refuse("record");
    }

    // Nothing below can refuse, so a new check belongs above this line.
    userID = *uid;
    token = std::move(*newToken);
    mobile = std::move(*newMobile);
    nickname = std::move(*newNickname);
    exp = *newExp;
    level = *newLevel;
    upgradExp = *newUpgradExp;
    if (newRecord) playerRecord = *newRecord;
    return true;
}

void UserData::Reset() {
    token.clear();
    mobile.clear();
    SocialLocalUserID.clear();
    SocialLocalUserName.clear();
    nickname.clear();
    maxVer.clear();
    // These values repeat the initialisers in the header; change both together. Note that
    // versionToReview and isVerifyCode go back to true.
    channel = "Ch_Normal";
    identifier.clear();
    promptList.clear();
    clientConfig = nullptr;
    userID = 0;
    exp = 0;
    level = 0;
    upgradExp = 0;
    versionToReview = true;
    isVerifyCode = true;
    verUpdateFlag = false;
    playerRecord = PlayerRecord();
    appVersion = 0;
    m_SongStroy.clear();
}

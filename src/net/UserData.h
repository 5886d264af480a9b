// The signed-in account as the game server last sent it, plus a few facts about this installation
// (channel, client configuration, server notices). Main thread only; lives for the whole run.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/PlayerRecord.h"

class UserData {
public:
    static inline std::string token;
    static inline std::string mobile;
    static inline std::string SocialLocalUserID;
    static inline std::string SocialLocalUserName;
    static inline std::string nickname;
    static inline std::string maxVer;
    static inline std::string channel = "Ch_Normal";
    static inline std::string identifier;
    // Server notices {"title", "message", "msgType"} of the last login.
    static inline std::vector<nlohmann::json> promptList;
    // "clientConfig" of the update check; null until one has arrived.
    static inline nlohmann::json clientConfig;
    static inline int userID = 0;
    static inline int exp = 0;
    static inline int level = 0;
    static inline int upgradExp = 0;
    static inline bool versionToReview = true;
    static inline bool isVerifyCode = true;
    static inline bool verUpdateFlag = false;
    static inline PlayerRecord playerRecord;
    static inline int appVersion = 0;
    // Song title -> the story reply's "result".
    static inline std::map<std::string, nlohmann::json> m_SongStroy;

    // Copies the account data ("uid", "token", "mobile", "nickname", "exp", "level", "upgradExp",
    // "record") into the fields. All or nothing: a missing member, a number that is not whole, or a
    // "record" that does not read changes nothing and gives false (logged, without values). An
    // empty "record" keeps the old grade record.
    static bool SetUserData(const nlohmann::json& data);

    // Back to the state of a fresh installation (tests, a new runtime).
    static void Reset();
};

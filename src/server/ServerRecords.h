// Value records of the local game server: what the storage keeps and the handlers send, and the
// experience rule shared by both.
#pragma once

#include <cstdint>
#include <string>

namespace server {

// How many charts the account has finished at each grade (best run per chart), and the average
// accuracy and stability of those runs in whole percent.
struct STGradeRecord {
    int SS = 0;
    int S = 0;
    int A = 0;
    int B = 0;
    int C = 0;
    int accurate = 0;
    int stable = 0;
};

struct STAccount {
    int64_t uid = 0;
    std::string mobile;
    std::string nickname;
    // Experience within the current level; upgradExp is what the next level needs.
    int exp = 0;
    int level = 1;
    int upgradExp = 100;
    STGradeRecord record;
};

// One finished run as the results report gives it, plus what the server works out for it.
struct STResult {
    std::string md5;
    std::string title;
    std::string dtxLabel;
    std::string dlevel;
    std::string deviceName;
    int64_t fullCredit = 0;
    int64_t score = 0;
    int64_t feverScore = 0;
    int64_t maxComboNum = 0;
    int64_t perfectNum = 0;
    int64_t goodNum = 0;
    int64_t missNum = 0;
    int accurate = 0;
    int stable = 0;
    double gameTime = 0;
    bool touchMode = false;
    bool isCheat = false;
    int songId = 0;       // 0 when the server does not know the song
    std::string grade;    // "SS" ... "C"
    int expGain = 0;      // 0 for an assisted run
    std::string timeStr;  // "YYYY-MM-DD HH:MM:SS", local time of the report
};

// What a login gives: the account, and whether its token waits for a verification code (the
// mobile number belongs to an account this device was never verified for).
struct STLogin {
    STAccount account;
    bool pending = false;
};

// A stored login token: its account, whether it is verified, and the device id it was issued to.
struct STToken {
    int64_t uid = 0;
    bool verified = true;
    std::string device;
};

// One error report of a client, as stored.
struct STFeedback {
    std::string err;
    std::string trace;
    std::string platform;
    std::string ver;
    std::string received;
};

struct STSkillRow {
    std::string nickname;
    STGradeRecord record;
};

struct STScoreRow {
    std::string title;
    std::string nickname;
    std::string dtxLabel;
    int64_t score = 0;
    std::string timeStr;
};

// Level L needs 100 * L experience to reach L + 1; the level stops at maxLevel.
constexpr int maxLevel = 999;
constexpr int ExpForLevel(int level) { return 100 * level; }

inline void AddExperience(STAccount& account, int gain) {
    if (gain <= 0) return;
    account.exp += gain;
    account.upgradExp = ExpForLevel(account.level);
    while (account.exp >= account.upgradExp && account.level < maxLevel) {
        account.exp -= account.upgradExp;
        ++account.level;
        account.upgradExp = ExpForLevel(account.level);
    }
    if (account.level >= maxLevel && account.exp > account.upgradExp) account.exp = account.upgradExp;
}

}  // namespace server

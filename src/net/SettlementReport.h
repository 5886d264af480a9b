// What the end of a normal drum run hands the game-server client for its results report: the song's
// fields, the current player's statistics, and the run's touch flag and drum-kit name.
#pragma once

#include <string>

struct SettlementReport {
    // The song.
    std::string md5;
    std::string dlevel;
    std::string title;
    std::string dtxLabel;
    // The current player's statistics.
    int fullCredit = 0;
    int score = 0;
    int feverScore = 0;
    int maxComboNum = 0;
    int perfectNum = 0;
    int goodNum = 0;
    int missNum = 0;
    float accurate = 0;  // percent
    float stable = 0;    // percent
    // The run.
    bool touchMode = false;
    std::string deviceName;  // the connected drum kit's name
};

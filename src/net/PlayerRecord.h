// The account's grade record as the game server last sent it: songs finished per grade and the
// average accuracy and stability.
#pragma once

class PlayerRecord {
public:
    int SS = 0;
    int S = 0;
    int A = 0;
    int B = 0;
    int C = 0;
    int Acc = 0;  // whole percent, key "accurate"
    int Sta = 0;  // whole percent, key "stable"

    bool operator==(const PlayerRecord&) const = default;
};

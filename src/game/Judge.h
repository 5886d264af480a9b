// The judgement of one hit, shared by the scoring rules, the statistics and the play logic.
#pragma once

enum class Judge : int {
    None = -1,  // a hit that matched no chip
    Miss = 0,
    Good = 1,
    Perfect = 2,
};

// Game configurations for the scoring tests: the sample the local server sends, and a small one
// with chosen points.
#pragma once

#include <nlohmann/json.hpp>

namespace gametest {

// The same object as data/server/GameConfig.sample.json.
inline nlohmann::ordered_json SampleGameConfig() {
    return nlohmann::ordered_json::parse(R"({
      "globalPara": {
        "ReduceSpeed": 3,
        "ReduceSpeedMiss": 10,
        "Twist": 2.0,
        "TwistRelax": 0.1,
        "TwistList": [
          {"Twist": 1.5, "TwistRelax": 0.0},
          {"Twist": 2.0, "TwistRelax": 0.1},
          {"Twist": 2.5, "TwistRelax": 0.2}
        ]
      },
      "Judge": {"Miss": 150, "Good": 80, "Perfect": 40},
      "Score": {"Miss": 0, "Good": 50, "Perfect": 100, "FeverGood": 25, "FeverPerfect": 50},
      "Settlement": {"SS": 95, "S": 90, "A": 80, "B": 70, "C": 0}
    })");
}

// The sample with other base points.
inline nlohmann::ordered_json ConfigWithPoints(int good, int perfect) {
    auto c = SampleGameConfig();
    c["Score"]["Good"] = good;
    c["Score"]["Perfect"] = perfect;
    return c;
}

}  // namespace gametest

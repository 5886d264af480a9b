// The versus hit message's JSON form; the time stamp travels as text.
#include "game/PKHitContent.h"

#include <charconv>
#include <string>

namespace {

// The default text of a float: the shortest form that reads back the same, whatever the locale.
std::string FloatText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
    return std::string(text, end);
}

}  // namespace

nlohmann::ordered_json PKHitContent::ToJson() const {
    nlohmann::ordered_json content;
    content["order"] = "Hit";
    content["hit"] = hit ? 1 : 0;
    content["idx"] = idx;
    content["pad"] = static_cast<int>(pad);
    content["dec"] = static_cast<int>(dec);
    content["combo"] = combo;
    content["score"] = score;
    content["time"] = FloatText(time_ms);
    return content;
}

// The app-update request handed to the platform, and the server's notices shown after a login.
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/AppServices.h"
#include "core/Common.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"

namespace {

// A value that is no object, a missing key and a value of another type all give an empty text, so
// unexpected server data does not throw here.
std::string TextOf(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "2.1.3" -> 213; nothing for a version that is not digits and dots or does not fit.
std::optional<int> VersionCode(const std::string& version) {
    std::string digits;
    for (char c : version) {
        if (c != '.') digits += c;
    }
    int code = 0;
    const char* end = digits.data() + digits.size();
    // from_chars stops at the first character that does not fit, so the end check refuses "2.1b".
    // Overflow shows up in ec, and the sign check refuses "-2.1".
    auto [ptr, ec] = std::from_chars(digits.data(), end, code);
    if (digits.empty() || ec != std::errc() || ptr != end || code < 0) return std::nullopt;
    return code;
}

// A number, or an integer written as text.
std::optional<int> MsgType(const nlohmann::json& notice) {
    if (!notice.is_object()) return std::nullopt;
    auto it = notice.find("msgType");
    if (it == notice.end()) return std::nullopt;
    if (it->is_number_integer()) {
        // Read in a wider type first, so 3000000000 is refused instead of being cut down to some
        // other 32-bit number.
        const auto v = it->get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (!it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    // A text of blanks only has to leave here, before the two positions are used to form pointers.
    if (first == std::string::npos) return std::nullopt;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    int value = 0;
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over: " +5 "
    // gives 5.
    auto [ptr, ec] = std::from_chars(begin + (*begin == '+'), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

// Builds the update request from the online client configuration. Without a usable maxVer nothing
// is sent; missing texts are sent empty. DesktopPlatformBridge::CheckAppUpdate reads the address
// under "mDownloadUrl", so that key must stay the same on both sides.
void Common::StartUpdate(bool isForce) {
    const nlohmann::json& config = AppServices::Online().ClientConfig();
    const std::string maxVer = TextOf(config, "maxVer");
    const auto code = VersionCode(maxVer);
    if (!code) {
        engine::Log::Warning("StartUpdate: the client configuration has no usable maxVer: " + maxVer);
        return;
    }
    nlohmann::ordered_json request;
    request["mHasUpdate"] = true;
    request["mIsForce"] = isForce;
    request["mIsIgnorable"] = false;
    request["mVersionCode"] = *code;
    request["mVersionName"] = maxVer;
    request["mUpdateContent"] = TextOf(config, "updateContent");
    request["mDownloadUrl"] = TextOf(config, "updatePackageUrl");
    request["mSize"] = 41200;
    request["mMd5"] = "";
    // The replace handler swaps invalid UTF-8 for a substitute character; by default dump would
    // throw on such text from the server.
    PlatformInterface::AndroidAppUpdate(
        request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Shows the waiting notices from the front of the list, half a second apart, until the list is
// empty or a notice has no usable msgType.
engine::Task Common::CheckServerNotify() {
    // The list is fetched anew after every wait: the online side may have been replaced meanwhile.
    while (!AppServices::Online().PromptList().empty()) {
        auto& list = AppServices::Online().PromptList();
        // This has to be a copy, because the erase destroys the element while its texts are still
        // needed. The notice leaves the list before it is checked, so a bad one is not met again
        // on the next call.
        const nlohmann::json notice = list.front();
        list.erase(list.begin());
        const auto msgType = MsgType(notice);
        if (!msgType) {
            // The notices after this one stay in the list, unshown.
            engine::Log::Error("CheckServerNotify: msgType is not a number: " +
                               notice.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            co_return;
        }
        AppServices::Screens().RightTipsInsertMsg(TextOf(notice, "title"), TextOf(notice, "message"), 30.0f,
                                                  *msgType);
        co_await engine::WaitSeconds(0.5);
    }
    AppServices::Online().PromptList().clear();
}

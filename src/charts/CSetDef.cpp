// Reading "set.def" and "box.def": keyword lines into blocks, level lines into the label and file
// slots, and the finishing steps that pair them.
#include "charts/CSetDef.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/AppConst.h"
#include "core/Common.h"

namespace {

// Splits the text into lines, matches each line that starts with '#' against a keyword table and
// writes the value into the block being built. A title line closes a block that already has
// something in it and starts the next, and the end of the text closes the last one. Level lines
// take a second path, where the tag gives the slot number and the slot is set in the label or file
// array. Each block goes through Finish before it is added to blocks, so labels and files are
// paired there.
enum class Key { Title, Combo, Level, PreImage, Preview, Mpeg, Bgm, Offset, Image, Skin, Metro, Is3D, L };

// Compared in this order, the first match deciding ("#LEVEL" has to come before "#L").
constexpr std::pair<std::string_view, Key> kKeywords[] = {
    {"#TITLE", Key::Title},
    {"#COMBO", Key::Combo},
    {"#LEVEL", Key::Level},
    {"#PREIMAGE", Key::PreImage},
    {"#PREVIEW", Key::Preview},
    {"#MPEG", Key::Mpeg},
    {"#BGM", Key::Bgm},
    {"#OFFSET", Key::Offset},
    {"#IMAGE", Key::Image},
    {"#SKIN", Key::Skin},
    {"#METRO", Key::Metro},
    {"#IS3D", Key::Is3D},
    {"#L", Key::L},
};

constexpr std::string_view kDefaultLabels[] = {"BASIC", "ADVANCED", "EXTREME", "HYPER", "ULTIMATE"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `upperPrefix` is written in capitals.
bool StartsWithIgnoreCase(std::string_view text, std::string_view upperPrefix) {
    if (text.size() < upperPrefix.size()) return false;
    for (size_t i = 0; i < upperPrefix.size(); ++i) {
        if (ToUpper(text[i]) != upperPrefix[i]) return false;
    }
    return true;
}

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

std::string_view TrimStart(std::string_view s, std::string_view set) {
    size_t i = 0;
    while (i < s.size() && IsOneOf(s[i], set)) ++i;
    return s.substr(i);
}

std::string_view TrimEnd(std::string_view s, std::string_view set) {
    size_t n = s.size();
    while (n > 0 && IsOneOf(s[n - 1], set)) --n;
    return s.substr(0, n);
}

// A decimal integer with an optional sign and blanks around it; 0 when the text is not one or
// does not fit an int.
int ParseIntOrZero(std::string_view s) {
    // The trimmed text is a view into the caller's string, so nothing is copied.
    s = TrimEnd(TrimStart(s, " \t"), " \t");
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // One sign at most is taken off above, so "+-5" arrives here as "-5" and gives 0.
    if (s.empty() || !IsDigit(s[0])) return 0;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    // The negative side reaches one further than the positive: "-2147483648" is accepted and
    // "2147483648" gives 0. The sign is applied in 64 bits because 2147483648 does not fit an int.
    const uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    if (magnitude > limit) return 0;
    return negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
}

// Both views point into the searched line and hold only as long as its text is unchanged.
struct LevelTag {
    std::string_view digits;
    std::string_view rest;  // the text after the tag
};

// The leftmost "#L<digits><suffix>" in the line, letters in any case.
std::optional<LevelTag> FindLevelTag(std::string_view line, std::string_view upperSuffix) {
    // A '#' that does not begin a complete tag is passed over and the search goes on at the next
    // one. With the suffix LABEL, "#L2LABEL: MASTER" gives the digits "2" and the rest ": MASTER".
    for (size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
        size_t i = at + 1;
        if (i >= line.size() || ToUpper(line[i]) != 'L') continue;
        const size_t digitsBegin = ++i;
        while (i < line.size() && IsDigit(line[i])) ++i;
        if (i == digitsBegin || !StartsWithIgnoreCase(line.substr(i), upperSuffix)) continue;
        return LevelTag{line.substr(digitsBegin, i - digitsBegin), line.substr(i + upperSuffix.size())};
    }
    return std::nullopt;
}

// Sets or appends slot n of a level array; true when the block changed.
bool SetLevelSlot(std::vector<std::string>& slots, std::string_view digits, std::string_view value) {
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;  // too many digits
    // Levels count from 1, so "#L0FILE" changes nothing.
    if (n <= 0) return false;
    const auto index = static_cast<size_t>(n - 1);
    // Slots grow one at a time. With five slots, level 6 is appended, while level 7 is refused
    // until level 6 exists, so a huge level number cannot make the array huge.
    if (index < slots.size()) {
        slots[index] = std::string(value);
        return true;
    }
    if (index == slots.size()) {
        slots.emplace_back(value);
        return true;
    }
    return false;
}

bool ApplyLevelLine(CSetDef::CBlock& block, std::string_view line) {
    constexpr std::string_view kBlanks = ": \t";
    // LABEL is looked for first, so a line that holds both kinds of tag sets the label alone.
    if (const auto tag = FindLevelTag(line, "LABEL")) {
        return SetLevelSlot(block.label, tag->digits, TrimEnd(TrimStart(tag->rest, kBlanks), kBlanks));
    }
    if (const auto tag = FindLevelTag(line, "FILE")) {
        return SetLevelSlot(block.files, tag->digits, TrimEnd(TrimStart(tag->rest, kBlanks), kBlanks));
    }
    // False tells LoadText that the line set nothing, so it does not by itself turn an empty block
    // into a used one.
    return false;
}

// The two steps touch different slots: the first changes levels that have a file, the second
// levels that have none. Afterwards a level has either both a label and a file or neither.
void Finish(CSetDef::CBlock& block) {
    CSetDef::FillDefaultLabels(block);
    CSetDef::DropLabelsWithoutFile(block);
}

}  // namespace

CSetDef::CSetDef(const std::filesystem::path& setdefFileName) { Load(setdefFileName); }

void CSetDef::Load(const std::filesystem::path& setFileName) {
    const Common::FileBytes file = Common::ReadFileBytes(setFileName, kMaxFileBytes);
    // Tested before the bytes, since a file over the limit is reported to the caller by an
    // exception, while one without bytes adds nothing and raises none.
    if (file.tooLarge) {
        throw std::length_error("the file " + setFileName.string() + " is larger than " +
                                std::to_string(kMaxFileBytes >> 20) + " MB");
    }
    if (file.bytes) LoadBytes(*file.bytes);
}

// The whole text is decoded before LoadText starts, so a decoding error leaves blocks as it was.
void CSetDef::LoadBytes(std::span<const uint8_t> bytes) { LoadText(AppConst::ConvertToUTF8(bytes)); }

void CSetDef::LoadText(std::string_view text) {
    CBlock current;
    std::string line;
    size_t start = 0;
    // The comparison includes the end itself, so empty text and text ending in a line break give
    // one last empty line, which is skipped. After the last line start is size + 1 and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        line.clear();
        for (size_t i = start; i < end; ++i) {
            // Carriage returns are dropped wherever they stand, so CR LF files read like LF files.
            if (text[i] != '\r') line += text[i];
        }
        start = end + 1;

        std::string_view rest = TrimStart(line, " \t");
        if (rest.empty() || rest[0] != '#') continue;
        // A semicolon starts a comment. Without one, find gives npos and substr keeps the whole
        // line.
        rest = rest.substr(0, rest.find(';'));

        for (const auto& [keyword, key] : kKeywords) {
            if (!StartsWithIgnoreCase(rest, keyword)) continue;
            const std::string value(TrimStart(rest.substr(keyword.size()), ": \t"));
            switch (key) {
                case Key::Title:
                    // A title closes the block only if a line has already set something in it, so
                    // the first title of a file does not leave an empty block before it.
                    if (current.isUse) {
                        Finish(current);
                        blocks.push_back(std::move(current));
                        // A moved-from block has no dependable content. The fresh one brings back
                        // the defaults, among them five empty slots in each level array and level
                        // 1.
                        current = CBlock{};
                    }
                    current.title = value;
                    break;
                case Key::Combo:
                    current.combo = value;
                    break;
                case Key::Level:
                    current.level = ParseIntOrZero(value);
                    break;
                case Key::PreImage:
                    current.preImage = value;
                    break;
                case Key::Preview:
                    current.preSound = value;
                    break;
                case Key::Mpeg:
                    current.mpeg = value;
                    break;
                case Key::Bgm:
                    current.bgmFile = value;
                    break;
                case Key::Offset:
                    current.bgmOffset = ParseIntOrZero(value);
                    break;
                case Key::Image:
                    current.bgImage = value;
                    break;
                case Key::Skin:
                    current.skin = value;
                    break;
                case Key::Metro:
                    current.metro = value;
                    break;
                case Key::Is3D:
                    current.is3D = value;
                    break;
                case Key::L:
                    // The tag is searched in rest and not in value, because the keyword "#L" is
                    // itself the start of the tag.
                    if (ApplyLevelLine(current, rest)) current.isUse = true;
                    break;
            }
            if (key != Key::L) current.isUse = true;
            break;
        }
    }
    // No title follows the last block, so it is closed here. A file without a recognised line adds
    // no block.
    if (current.isUse) {
        Finish(current);
        blocks.push_back(std::move(current));
    }
}

void CSetDef::FillDefaultLabels(CBlock& block) {
    for (size_t i = 0; i < block.files.size(); ++i) {
        if (block.files[i].empty()) continue;
        // Grown to the level itself, so a label never lands in the slot of an earlier level.
        if (block.label.size() <= i) block.label.resize(i + 1);
        // A label the file gave is kept. With a file at level 2 and no label there, the slot gets
        // "ADVANCED".
        if (block.label[i].empty()) block.label[i] = DefaultLabel(static_cast<int>(i) + 1);
    }
}

void CSetDef::DropLabelsWithoutFile(CBlock& block) {
    for (size_t i = 0; i < block.label.size(); ++i) {
        if (block.label[i].empty()) continue;
        // The slot is blanked and not erased, since erasing it would move the later labels to the
        // wrong levels.
        if (block.files.size() <= i || block.files[i].empty()) block.label[i].clear();
    }
}

std::string CSetDef::DefaultLabel(int level) {
    // The table holds five names, and a level outside 1 to 5 must not index it.
    if (level >= 1 && level <= 5) return std::string(kDefaultLabels[level - 1]);
    return "Label" + std::to_string(level);
}

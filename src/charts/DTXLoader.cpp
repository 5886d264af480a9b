// The DTX chart reader: a one-pass character lexer, the command dispatch, chip lines, and the
// completion that adds the header chips, runs the notation and timing passes and sets the times.
#include "charts/DTXLoader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>

#include "charts/CChipExtension.h"
#include "core/AppConst.h"
#include "core/Common.h"

namespace Kessaro {
namespace {

// Turns chart text into chips and definitions in one pass from top to bottom. LoadAll cuts each
// command line into command, parameter and comment, and LoadLineAnalyze tries the handlers in a
// fixed order. A chip may name a sound or tempo that is defined further down, so the number tables
// start with negative marks, and the defining line replaces the mark in the waiting chips with an
// index. Complete then joins the chip lists, adds the header chips and runs the closing passes. An
// error stops the read and empties the chips and definitions.
constexpr int kBarTicks = 13440;
// 36 * 36: two base 36 digits run from 0 to 1295, so a number accepted by TwoChar36ToInt fits the
// tables of this size.
constexpr int kZzCount = 1296;
// Pans run from -100 to 100, so a plain -zz could be taken for a real pan. Shifted down, number 5
// has the mark -10005, which no pan line can produce.
constexpr int kPanMarkOffset = 10000;

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the white-space character at the front (or back) of s, 0 when there is none. Besides
// ASCII, the no-break and ideographic spaces of hand-written Japanese charts.
size_t LeadingSpace(std::string_view s) {
    if (s.empty()) return 0;
    if (IsAsciiSpace(s.front())) return 1;
    if (s.starts_with("\xC2\xA0")) return 2;
    if (s.starts_with("\xE3\x80\x80")) return 3;
    return 0;
}

size_t TrailingSpace(std::string_view s) {
    if (s.empty()) return 0;
    if (IsAsciiSpace(s.back())) return 1;
    if (s.ends_with("\xC2\xA0")) return 2;
    if (s.ends_with("\xE3\x80\x80")) return 3;
    return 0;
}

// The lengths are in bytes, so a multi-byte space is removed whole and no half character is left
// at either end.
std::string_view Trim(std::string_view s) {
    while (const size_t n = LeadingSpace(s)) s.remove_prefix(n);
    while (const size_t n = TrailingSpace(s)) s.remove_suffix(n);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(s[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// The first of the keywords that s starts with, "" when none.
std::string_view MatchKeyword(std::string_view s, std::initializer_list<std::string_view> keywords) {
    // The first match wins. The caller uses the length of the returned keyword to find the text
    // behind it.
    for (const auto keyword : keywords) {
        if (StartsWithNoCase(s, keyword)) return keyword;
    }
    return {};
}

std::string_view After(std::string_view s, size_t n) {
    // substr throws when the start lies past the end, so a short command gives an empty view
    // instead.
    return n < s.size() ? s.substr(n) : std::string_view{};
}

// A plain decimal integer with an optional sign and white space around it, nothing else.
bool ParseInt(std::string_view s, int& value) {
    s = Trim(s);
    // from_chars accepts a minus but no plus, so the plus is taken off by hand, and "+-5" is
    // refused instead of being read as -5.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return false;
    }
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // "12a" fails because text is left over, yet value has already been set to 12. Callers have to
    // test the result before they use value.
    return ec == std::errc{} && end == s.data() + s.size();
}

int Index36(char c) {
    const size_t p = DTXLoader::str36Text.find(c);
    if (p == std::string_view::npos) return -1;
    // Positions from 36 on repeat the 26 letters, so position 36 gives 10, the same as position
    // 10.
    return static_cast<int>(p < 36 ? p : p - 26);
}

int Index16(char c) {
    const size_t p = DTXLoader::str16Text.find(c);
    if (p == std::string_view::npos) return -1;
    return static_cast<int>(p < 16 ? p : p - 6);
}

// Chips on these channels are stored with an entry of nTableWAV, and LoadLineAnalyze_WAV resolves
// marks in chips for which IsWAVChannel is true. The two tests have to agree, or marks would stay
// unresolved.
bool IsSoundChannel(int channel) { return channel == 0x01 || (channel >= 0x0C && channel <= 0x1C); }

bool IsDrumSoundChannel(EChannel channel) { return ToInt(channel) >= 0x0C && ToInt(channel) <= 0x1C; }

}  // namespace

// --- Numbers ----------------------------------------------------------------------------------

int DTXLoader::TwoChar36ToInt(std::string_view s) {
    // Characters after the second are ignored, so callers may pass the whole rest of a command.
    if (s.size() < 2) return -1;
    const int a = Index36(s[0]);
    const int b = Index36(s[1]);
    if (a < 0 || b < 0) return -1;
    return a * 36 + b;
}

int DTXLoader::TwoChar16ToInt(std::string_view s) {
    if (s.size() < 2) return -1;
    const int a = Index16(s[0]);
    const int b = Index16(s[1]);
    if (a < 0 || b < 0) return -1;
    return a * 16 + b;
}

// The first character is base 36 and the other two are decimal, which takes bars beyond 999: a
// first digit worth 10 followed by "05" is bar 1005, and the highest bar is 3599.
int DTXLoader::BarNumber3CharToInt(std::string_view s) {
    if (s.size() < 3) return -1;
    const int a = Index36(s[0]);
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
    const int b = digit(s[1]);
    const int c = digit(s[2]);
    if (a < 0 || b < 0 || c < 0) return -1;
    return a * 100 + b * 10 + c;
}

// Reads numbers written with either decimal sign and with grouping marks: "1.234,5" and "1,234.5"
// both give 1234.5. A lone separator is the decimal point, so "1,234" gives 1.234. Text after the
// number is ignored, and a minus at the front fails because it ends the scan before any digit.
bool DTXLoader::TryParse(std::string_view s, double& result) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isSkipped = [](char c) { return c == '\'' || c == ' '; };
    const auto isSeparator = [](char c) { return c == '.' || c == ','; };

    // The last separator before the first character that belongs to no number is the decimal point.
    size_t point = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (isSeparator(c)) {
            point = i;
        } else if (!isDigit(c) && !isSkipped(c)) {
            break;
        }
    }
    std::string kept;
    // The second scan stops at the same character as the first, so point is met here if it was
    // set. The other separators are dropped.
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            kept += c;
        } else if (isSeparator(c)) {
            if (i == point) kept += '.';
        } else if (!isSkipped(c)) {
            break;
        }
    }
    // On failure result is left as it was, so callers keep their previous value.
    if (kept.empty()) return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), value);
    if (ec != std::errc{} || end != kept.data() + kept.size()) return false;
    result = value;
    return true;
}

// --- Reading ----------------------------------------------------------------------------------

bool DTXLoader::Load(const std::string& fullPath, int nBgmAdjust) {
    IsLoadHeadOnly = false;
    strFullPath = fullPath;
    strFileName = std::filesystem::path(fullPath).filename().string();
    m_Error.clear();
    m_ErrorKey.clear();
    const Common::FileBytes file = Common::ReadFileBytes(fullPath, kMaxChartBytes);
    if (file.tooLarge) {
        Fail("The chart file " + fullPath + " is larger than " + std::to_string(kMaxChartBytes >> 20) +
                 " MB and is not read",
             "ChartTooLarge");
        return false;
    }
    if (!file.bytes) {
        Fail("The chart file " + fullPath + " cannot be opened", "ChartUnreadable");
        return false;
    }
    std::string text;
    // Decoding reports unreadable bytes by an exception, which is turned into an error message
    // here so that Load answers with false.
    try {
        text = AppConst::ConvertChartToUTF8(*file.bytes);
    } catch (const std::exception& e) {
        Fail("Cannot read the chart text of " + fullPath + ": " + e.what(), "ChartUndecodable");
        return false;
    }
    if (!LoadAll(text, 1.0, nBgmAdjust)) {
        // The reason alone does not say which chart it was.
        if (!m_Error.ends_with(fullPath)) m_Error += ": " + fullPath;
        return false;
    }
    return true;
}

bool DTXLoader::LoadAll(std::string_view strAllStrings, double playSpeed, int nBgmAdjust) {
    m_Error.clear();
    m_ErrorKey.clear();
    // Empty text counts as read, but this return comes before Complete, so not even the header
    // tempo chip is added.
    if (strAllStrings.empty()) return true;
    dbPlaySpeed = playSpeed;

    // Lines end in LF (a CR before it goes), tabs are spaces, and the last line has its LF too.
    std::string text;
    text.reserve(strAllStrings.size() + 1);
    for (size_t i = 0; i < strAllStrings.size(); ++i) {
        const char c = strAllStrings[i];
        if (c == '\r' && i + 1 < strAllStrings.size() && strAllStrings[i + 1] == '\n') continue;
        text += c == '\t' ? ' ' : c;
    }
    // The lexer steps give false when they run into the end of the text, so without this a last
    // line with no line break would be lost.
    text += '\n';

    nTableWAV.assign(kZzCount, 0);
    nTableBPM.assign(kZzCount, 0);
    nTableVOL.assign(kZzCount, 0);
    nTablePAN.assign(kZzCount, 0);
    nTableTechnique.assign(kZzCount, 0);
    nTableHandedness.assign(kZzCount, 0);
    // Each number starts with its own mark. A chip that uses sound 5 before it is defined stores
    // -5, and the defining line can find it by that value.
    for (int zz = 0; zz < kZzCount; ++zz) {
        nTableWAV[zz] = nTableBPM[zz] = nTableVOL[zz] = -zz;
        nTablePAN[zz] = -zz - kPanMarkOffset;
    }
    // Indexes start at 1, so a real index cannot be mistaken for a negative mark.
    bpmCount = wavCount = 1;
    CurrentLineCount = 1;

    Cursor cur{text};
    while (m_Error.empty() && Load_IgnoreSpace(cur)) {
        if (cur.Peek() == '#') {
            ++cur.pos;
            std::string order, para, comment;
            // The three steps share the cursor and have to run in this order, each starting where
            // the one before it stopped.
            if (!Load_RemoveOrderText(cur, order) || !Load_RemoveParaText(cur, para) ||
                !Load_RemoveCommentText(cur, comment)) {
                break;
            }
            LoadLineAnalyze(order, std::move(para), comment);
            ++CurrentLineCount;
            if (!m_Error.empty()) break;
        }
        // Skips to the start of the next line. For a line that does not begin with '#', this drops
        // the whole line.
        if (!Load_IgnoreComment(cur)) break;
    }

    for (auto* table :
         {&nTableBPM, &nTablePAN, &nTableVOL, &nTableWAV, &nTableTechnique, &nTableHandedness}) {
        // Swapping with an empty vector gives the memory back, which clear would not do. The
        // tables serve only while lines are read and are filled again at the next LoadAll.
        std::vector<int>().swap(*table);
    }
    if (!m_Error.empty()) {
        // Fail takes its strings by value, so the message is copied before it is written back to
        // the same member.
        Fail(m_Error, m_ErrorKey);
        return false;
    }
    Complete(nBgmAdjust);
    return true;
}

// Records the reason and drops the chips and definitions, so a failed load leaves no half-read
// chart. Text fields such as Title keep what was read.
void DTXLoader::Fail(std::string error, std::string key) {
    m_Error = std::move(error);
    m_ErrorKey = std::move(key);
    listChip.clear();
    listChipOfPosition.clear();
    m_FrontChips.clear();
    listAVI.clear();
    listBMP.clear();
    listBPM.clear();
    listWAV.clear();
    VisibleChipNum = 0;
}

void DTXLoader::Complete(int nBgmAdjust) {
    // Front insertions come out newest first, ahead of the appended chips.
    ChipList chips;
    chips.reserve(m_FrontChips.size() + listChip.size() + 2);
    // Both lists are moved into chips behind whatever has been pushed there already. The
    // moved-from pointers are null, so m_FrontChips is cleared and listChip is replaced.
    const auto assemble = [&] {
        std::move(m_FrontChips.rbegin(), m_FrontChips.rend(), std::back_inserter(chips));
        std::move(listChip.begin(), listChip.end(), std::back_inserter(chips));
        m_FrontChips.clear();
        listChip = std::move(chips);
    };
    // A header-only read needs no timing, so it ends before the header chips and the passes.
    if (IsLoadHeadOnly) {
        assemble();
        return;
    }

    int headerTempo = 0;
    // Number 0 is the plain BPM line. The map is ordered by internal index, so the first such line
    // read is taken. Without one, a tempo of 120 is added so that the header chip has a definition
    // to point to.
    const auto header = std::find_if(listBPM.begin(), listBPM.end(),
                                     [](const auto& entry) { return entry.second.nNumber == 0; });
    if (header != listBPM.end()) {
        headerTempo = header->second.nNumber_Internal;
    } else {
        headerTempo = bpmCount++;
        listBPM.insert_or_assign(headerTempo, CBPM{120.0, headerTempo, 0});
    }
    // A chip line cannot place picture 0, because the pair 00 means an empty slot there, so the
    // picture gets its chip here.
    if (listBMP.contains(0)) chips.push_back(std::make_unique<CChip>(0, 0, 0, EChannel::BGALayer1));
    // Pushed before assemble so that it precedes the chart's own chips. In a stable sort, a tempo
    // change that the chart places at tick 0 then still comes after the header tempo and replaces
    // it.
    chips.push_back(std::make_unique<CChip>(0, 0, headerTempo, EChannel::BPMEx));
    assemble();

    for (auto& [key, wav] : listWAV) {
        // What is left at or below -10000 is the mark of a sound without a pan line, which gets
        // the centre. A negative volume is likewise a leftover mark and becomes full volume.
        if (wav.nPosition < -9999) wav.nPosition = 0;
        if (wav.nVolume < 0) wav.nVolume = 100;
    }

    NotationPass(listChip, &listChipOfPosition);
    // The timing pass goes through the list once in its given order, so the chips have to be
    // sorted by position when it starts.
    CChipExtension::CalculateAllPlayPositions(listChip, BASEBPM, listBPM);

    VisibleChipNum = 0;
    for (const auto& chip : listChip) {
        // Speed comes first because the music adjustment is in real milliseconds and must not be
        // scaled. At speed 2 with an adjustment of 30, a BGM chip at 4000 ms goes to 2030 and not
        // to 2015.
        CChipExtension::ApplyPlaySpeed(*chip, dbPlaySpeed);
        CChipExtension::AddPlayPositionMsForSE(*chip, nBgmAdjust);
        if (chip->IsDrumsVisableChip()) ++VisibleChipNum;
        if (!chip->IsWAVChannel()) continue;
        // A chip whose sound was not defined still holds a negative mark. The keys of listWAV
        // start at 1, so nothing is found and the chip is skipped.
        const auto wav = listWAV.find(chip->NumberInternal);
        if (wav == listWAV.end()) continue;
        if (IsDrumSoundChannel(chip->Channel)) wav->second.bIsDrumsSound = true;
        if (chip->Channel == EChannel::BGM) wav->second.bIsBGMSound = true;
    }
}

// --- Lexer ------------------------------------------------------------------------------------

bool DTXLoader::Load_IgnoreSpace(Cursor& cur) {
    while (!cur.AtEnd() && (cur.Peek() == ' ' || cur.Peek() == '\n')) {
        if (cur.Peek() == '\n') ++CurrentLineCount;
        ++cur.pos;
    }
    return !cur.AtEnd();
}

// Stops at a line break, unlike Load_IgnoreSpace, so an empty parameter does not run on into the
// next line.
bool DTXLoader::Load_SkipEmpty(Cursor& cur) {
    while (!cur.AtEnd() && cur.Peek() == ' ') ++cur.pos;
    return !cur.AtEnd();
}

bool DTXLoader::Load_RemoveOrderText(Cursor& cur, std::string& strOrder) {
    if (!Load_SkipEmpty(cur)) return false;
    const size_t start = cur.pos;
    while (!cur.AtEnd()) {
        const char c = cur.Peek();
        // A line break ends the command too, so "#TITLE" alone on a line gives the command and
        // leaves the parameter empty.
        if (c == ':' || c == ' ' || c == ';' || c == '\n') break;
        ++cur.pos;
    }
    if (cur.AtEnd()) return false;
    strOrder.assign(cur.text.substr(start, cur.pos - start));
    if (cur.Peek() == ':') {
        // One colon is consumed as the separator. Any further colon belongs to the parameter, so
        // titles may contain them.
        ++cur.pos;
        return Load_SkipEmpty(cur);
    }
    return true;
}

bool DTXLoader::Load_RemoveParaText(Cursor& cur, std::string& strPara) {
    if (!Load_SkipEmpty(cur)) return false;
    const size_t start = cur.pos;
    while (!cur.AtEnd() && cur.Peek() != '\n' && cur.Peek() != ';') ++cur.pos;
    if (cur.AtEnd()) return false;
    strPara.assign(cur.text.substr(start, cur.pos - start));
    return true;
}

bool DTXLoader::Load_RemoveCommentText(Cursor& cur, std::string& strComment) {
    if (cur.AtEnd()) return false;
    // A line without a comment is a success and leaves strComment untouched.
    if (cur.Peek() != ';') return true;
    ++cur.pos;
    const size_t start = cur.pos;
    while (!cur.AtEnd() && cur.Peek() != '\n') ++cur.pos;
    if (cur.AtEnd()) return false;
    strComment.assign(cur.text.substr(start, cur.pos - start));
    return true;
}

bool DTXLoader::Load_IgnoreComment(Cursor& cur) {
    while (!cur.AtEnd() && cur.Peek() != '\n') ++cur.pos;
    if (cur.AtEnd()) return false;
    ++cur.pos;
    // False after the last line break ends the read loop in LoadAll.
    return !cur.AtEnd();
}

void DTXLoader::Load_ParaCheck(std::string_view strOrderName, const std::string& strOrder,
                               std::string& strPara) {
    // "#TITLEabc def": the text glued to the keyword is the parameter.
    if (strOrder.size() > strOrderName.size()) strPara.assign(Trim(After(strOrder, strOrderName.size())));
}

// --- Dispatch ---------------------------------------------------------------------------------

void DTXLoader::LoadLineAnalyze(const std::string& sbOrder, std::string sbPara,
                                const std::string& sbComment) {
    sbPara.assign(Trim(sbPara));
    // Tests the command against the keywords and, on a match, puts the final parameter into
    // sbPara, so each branch below can use it directly.
    const auto text = [&](std::initializer_list<std::string_view> keywords) -> bool {
        const auto keyword = MatchKeyword(sbOrder, keywords);
        if (keyword.empty()) return false;
        Load_ParaCheck(keyword, sbOrder, sbPara);
        return true;
    };

    if (text({"TITLE"})) {
        Title = sbPara;
        return;
    }
    if (text({"ARTIST"})) {
        Artist = sbPara;
        return;
    }
    if (text({"COMMENT"})) {
        Comment = sbPara;
        return;
    }
    if (text({"DLEVEL", "PLAYLEVEL"})) {
        int level = 0;
        // A level that is not a whole number leaves Level as it was. Others are held to 0 to 100,
        // so 250 becomes 100.
        if (ParseInt(sbPara, level)) Level = std::clamp(level, 0, 100);
        return;
    }
    if (text({"GENRE"})) {
        Genre = sbPara;
        return;
    }
    if (text({"PREVIEW"})) {
        Preview = sbPara;
        return;
    }
    if (text({"PREIMAGE"})) {
        PreImage = sbPara;
        return;
    }
    if (text({"PREMOVIE"})) {
        PreMovie = sbPara;
        return;
    }
    // A header-only read stops here, so a field it should deliver has to be handled above this
    // line. The BPM handler stands first in the condition so that the tempo is still read in that
    // mode.
    if (LoadLineAnalyze_BPM_BPMzz(sbOrder, sbPara) || IsLoadHeadOnly) return;
    if (text({"BASEBPM"})) {
        double value = 0;
        // The timing pass adds this base to tempo changes but not to the header tempo.
        if (TryParse(sbPara, value) && value > 0) BASEBPM = value;
        return;
    }
    if (text({"SOUND_STAGEFAILED"})) {
        SOUND_STAGEFAILED = sbPara;
        return;
    }
    if (text({"SOUND_FULLCOMBO"})) {
        SOUND_FULLCOMBO = sbPara;
        return;
    }
    // Volume and pan come before WAV because "WAVVOL" and "WAVPAN" also start with "WAV", and the
    // sound handler would take their next two letters as a number. A handler that gives false
    // passes the line on to the next one.
    if (LoadLineAnalyze_WAVVOL_VOLUME(sbOrder, sbPara) || LoadLineAnalyze_WAVPAN_PAN(sbOrder, sbPara) ||
        LoadLineAnalyze_WAV(sbOrder, sbPara, sbComment) || LoadLineAnalyze_BMP(sbOrder, sbPara, sbComment) ||
        LoadLineAnalyze_AVI_VIDEO(sbOrder, sbPara, sbComment) || LoadLineAnalyze_Technique(sbOrder, sbPara) ||
        LoadLineAnalyze_Handedness(sbOrder, sbPara)) {
        return;
    }
    // Anything else is a chip line or nothing this reader knows (conditional blocks included).
    LoadLineAnalyze_Chip(sbOrder, sbPara);
}

bool DTXLoader::LoadLineAnalyze_BPM_BPMzz(const std::string& strOrder, const std::string& strPara) {
    if (!StartsWithNoCase(strOrder, "BPM")) return false;
    // Whatever follows, a line that starts with BPM goes no further down the table.
    const std::string_view rest = After(strOrder, 3);
    int zz = 0;
    // With fewer than two characters after BPM the number is 0, the header tempo.
    if (rest.size() >= 2) {
        zz = TwoChar36ToInt(rest);
        if (zz < 0) return true;
    }
    double value = 0;
    // Zero is refused along with unreadable text, so no defined tempo is 0.
    if (!TryParse(strPara, value) || !(value > 0)) return true;
    if (zz == 0) BPM = value;
    listBPM.insert_or_assign(bpmCount, CBPM{value, bpmCount, zz});
    // The mark is still there only at the first definition of a number. A chip read earlier with
    // -5 then gets the index. At a second definition the chips already read keep the first tempo,
    // and chips read later get the new one.
    if (nTableBPM[zz] == -zz) {
        for (const auto& chip : listChip) {
            if (chip->IsBPMChip() && chip->NumberInternal == -zz) chip->NumberInternal = bpmCount;
        }
    }
    nTableBPM[zz] = bpmCount++;
    return true;
}

bool DTXLoader::LoadLineAnalyze_WAVVOL_VOLUME(const std::string& strOrder, const std::string& strPara) {
    const auto keyword = MatchKeyword(strOrder, {"WAVVOL", "VOLUME"});
    if (keyword.empty()) return false;
    const int zz = TwoChar36ToInt(After(strOrder, keyword.size()));
    if (zz < 0) return false;
    int volume = 0;
    // An unreadable volume still uses up the line. False would pass it on to the WAV handler.
    if (!ParseInt(strPara, volume)) return true;
    volume = std::clamp(volume, 0, 100);
    const int mark = -zz;
    // Sounds defined before their volume line copied the mark, and they receive the value now. If
    // the table already holds a volume, a further line for the same number affects only sounds
    // defined after it.
    if (nTableVOL[zz] == mark) {
        for (auto& [key, wav] : listWAV) {
            if (wav.nVolume == mark) wav.nVolume = volume;
        }
    }
    nTableVOL[zz] = volume;
    return true;
}

bool DTXLoader::LoadLineAnalyze_WAVPAN_PAN(const std::string& strOrder, const std::string& strPara) {
    const auto keyword = MatchKeyword(strOrder, {"WAVPAN", "PAN"});
    if (keyword.empty()) return false;
    const int zz = TwoChar36ToInt(After(strOrder, keyword.size()));
    if (zz < 0) return false;
    int pan = 0;
    if (!ParseInt(strPara, pan)) return true;
    // Clamping also keeps pans apart from the marks, which begin at -10000.
    pan = std::clamp(pan, -100, 100);
    // The same expression as in LoadAll. If the two differed, sounds waiting for a pan would not
    // be found.
    const int mark = -zz - kPanMarkOffset;
    if (nTablePAN[zz] == mark) {
        for (auto& [key, wav] : listWAV) {
            if (wav.nPosition == mark) wav.nPosition = pan;
        }
    }
    nTablePAN[zz] = pan;
    return true;
}

bool DTXLoader::LoadLineAnalyze_WAV(const std::string& strOrder, const std::string& strPara,
                                    const std::string& strComment) {
    if (!StartsWithNoCase(strOrder, "WAV")) return false;
    const int zz = TwoChar36ToInt(After(strOrder, 3));
    if (zz < 0) return false;
    // A volume or pan line read before the sound is taken over here; otherwise the marks are.
    listWAV.insert_or_assign(wavCount,
                             CWAVBase(wavCount, zz, nTablePAN[zz], nTableVOL[zz], strPara, strComment));
    // Works as for tempos: the first definition reaches back to chips that hold the mark. A
    // redefinition makes a new sound under a new index, and earlier chips go on using the old one.
    if (nTableWAV[zz] == -zz) {
        for (const auto& chip : listChip) {
            if (chip->IsWAVChannel() && chip->NumberInternal == -zz) chip->NumberInternal = wavCount;
        }
    }
    nTableWAV[zz] = wavCount++;
    return true;
}

bool DTXLoader::LoadLineAnalyze_BMP(const std::string& strOrder, const std::string& strPara,
                                    const std::string& strComment) {
    if (!StartsWithNoCase(strOrder, "BMP")) return false;
    const std::string_view rest = After(strOrder, 3);
    // "BMP" with no number after it is picture 0, the one for which Complete adds a chip.
    const int zz = rest.size() < 2 ? 0 : TwoChar36ToInt(rest);
    if (zz < 0) return false;
    // Pictures are stored under the chart's own number, and chips hold that number too, so no
    // marks are needed. A later line for the same number replaces the earlier one.
    listBMP.insert_or_assign(zz, CBMPbase(zz, strPara, strComment, true));
    return true;
}

bool DTXLoader::LoadLineAnalyze_AVI_VIDEO(const std::string& strOrder, const std::string& strPara,
                                          const std::string& strComment) {
    const auto keyword = MatchKeyword(strOrder, {"AVI", "VIDEO"});
    if (keyword.empty()) return false;
    const int zz = TwoChar36ToInt(After(strOrder, keyword.size()));
    if (zz < 0) return false;
    // Stored under the chart's own number like the pictures, so the order of definition and chip
    // line does not matter.
    listAVI.insert_or_assign(zz, CAVIBase(zz, strPara, strComment, 1.0));
    return true;
}

bool DTXLoader::LoadLineAnalyze_Technique(const std::string& strOrder, const std::string& strPara) {
    if (!StartsWithNoCase(strOrder, "TECHNIQUE")) return false;
    const int zz = TwoChar36ToInt(After(strOrder, 9));
    if (zz < 0) return false;
    int value = 0;
    // A value that does not parse leaves the entry as it was, and the line still counts as
    // handled.
    if (ParseInt(strPara, value)) nTableTechnique[zz] = value;
    return true;
}

bool DTXLoader::LoadLineAnalyze_Handedness(const std::string& strOrder, const std::string& strPara) {
    if (!StartsWithNoCase(strOrder, "HANDEDNESS")) return false;
    const int zz = TwoChar36ToInt(After(strOrder, 10));
    if (zz < 0) return false;
    int value = 0;
    // The two-character number has been checked above and is a valid index here.
    if (ParseInt(strPara, value)) nTableHandedness[zz] = value;
    return true;
}

// Has to be asked before each chip is added, and counts both lists, since they become one in
// Complete. On false the lists are already empty and m_Error is set, so the caller must return at
// once, and the read loop then stops.
bool DTXLoader::HasRoomForChip() {
    if (listChip.size() + m_FrontChips.size() < kMaxChips) return true;
    Fail("The chart places more than " + std::to_string(kMaxChips) + " chips and is not read",
         "ChartTooManyChips");
    return false;
}

bool DTXLoader::LoadLineAnalyze_Chip(const std::string& strOrder, const std::string& strPara) {
    // Three characters of bar number and two hexadecimal digits of channel. Anything else is not a
    // chip line and is ignored.
    if (strOrder.size() != 5) return false;
    const int bar = BarNumber3CharToInt(std::string_view(strOrder).substr(0, 3));
    const int channel = TwoChar16ToInt(std::string_view(strOrder).substr(3, 2));
    if (bar < 0 || channel < 0) return false;
    // The highest bar, 3599, starts at tick 48,370,560, which fits an int.
    const int barStart = bar * kBarTicks;
    const auto ch = static_cast<EChannel>(channel);

    // The parameter here is a single whole number and not a row of pairs, so it is handled before
    // the pair loop. The same goes for bar length, which is a single decimal.
    if (ch == EChannel::BaseBeat) {
        int value = 0;
        if (!ParseInt(strPara, value)) return true;
        if (!HasRoomForChip()) return true;
        auto chip = std::make_unique<CChip>(barStart, value, ch);
        chip->BarNumber = bar;
        m_FrontChips.push_back(std::move(chip));
        return true;
    }
    if (ch == EChannel::BarLength) {
        double value = 0;
        if (!TryParse(strPara, value)) return true;
        if (!HasRoomForChip()) return true;
        auto chip = std::make_unique<CChip>(barStart, 0, ch);
        chip->RealBarLength = value;
        chip->BarNumber = bar;
        m_FrontChips.push_back(std::move(chip));
        return true;
    }

    std::string data;
    data.reserve(strPara.size());
    for (const char c : strPara) {
        // Underscores only make long rows readable and take no slot. Any other character that is
        // not a base 36 digit discards the whole line.
        if (c == '_') continue;
        if (Index36(c) < 0) return true;
        data += c;
    }
    // An odd last character has no partner and is left out.
    const size_t n = data.size() / 2;
    if (n == 0) return true;
    // This channel writes the tempo itself in hexadecimal, so "78" means 120. The other channels
    // hold base 36 numbers.
    const bool hex = ch == EChannel::BPM;
    const bool tempo = ch == EChannel::BPM || ch == EChannel::BPMEx;
    for (size_t k = 0; k < n; ++k) {
        const std::string_view pair = std::string_view(data).substr(2 * k, 2);
        const int v = hex ? TwoChar16ToInt(pair) : TwoChar36ToInt(pair);
        // Reached only on the hexadecimal channel, where a pair such as "G0" passes the base 36
        // test above but is no hexadecimal number. The whole chart is then refused.
        if (v < 0) {
            Fail("Chip line #" + strOrder + " has a tempo that is not hexadecimal: " + std::string(pair));
            return true;
        }
        // 00 is an empty slot: it places no chip but still counts in n, so it spaces out the
        // others.
        if (v == 0) continue;
        if (!HasRoomForChip()) return true;
        // The pairs divide the bar evenly: with four of them, the third (k = 2) lies 2 * 13,440 /
        // 4 = 6720 ticks into the bar. The product is 64-bit because a very long row would
        // overflow an int.
        const int pos =
            barStart + static_cast<int>(static_cast<int64_t>(k) * kBarTicks / static_cast<int64_t>(n));
        // Sound and tempo chips take the table entry, which is an index if the definition has been
        // read and a mark if not. Other channels keep the chart's number.
        const int internal = IsSoundChannel(channel) ? nTableWAV[v] : tempo ? nTableBPM[v] : v;
        auto chip = std::make_unique<CChip>(pos, v, internal, ch);
        chip->BarNumber = bar;
        listChip.push_back(std::move(chip));
    }
    return true;
}

}  // namespace Kessaro

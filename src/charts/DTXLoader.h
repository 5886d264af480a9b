// The DTX chart reader: header fields, the sound, picture, movie and tempo definitions, and the sorted,
// timed chip list of one chart file. The file read is kept apart from the text parse so that the
// whole reader can be driven from a string.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "charts/CChip.h"
#include "charts/DtxRecords.h"
#include "charts/StaffParser.h"

namespace Kessaro {

class DTXLoader {
public:
    using CWAVBase = Kessaro::CWAVBase;
    using CBMPbase = Kessaro::CBMPbase;
    using CAVIBase = Kessaro::CAVIBase;
    using CBPM = Kessaro::CBPM;

    // The notation pass run between reading and timing.
    static inline std::function<void(ChipList&, ChipPositionMap*)> NotationPass =
        [](ChipList& chips, ChipPositionMap* map) { StaffParser().Parser(chips, map); };

    static constexpr std::string_view str16Text = "0123456789ABCDEFabcdef";
    static constexpr std::string_view str36Text =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    // Charts beyond these are refused before they take memory or time: the largest real charts
    // are a few hundred kilobytes with some ten thousand chips.
    static constexpr size_t kMaxChartBytes = size_t{4} << 20;
    static constexpr size_t kMaxChips = 200000;
    // The language keys of the reasons a chart cannot be played; the texts take the two caps as
    // {0} (megabytes) and {1} (chips).
    static constexpr std::string_view kErrorKeys[] = {
        "ChartMissing",     "ChartUnreadable", "ChartTooLarge",   "ChartTooManyChips",
        "ChartUndecodable", "ChartMalformed",  "ChartUnknownType"};

    DTXLoader() = default;

    // Reads the file as text (any supported encoding, a cut-off sequence at its end read as U+FFFD)
    // and parses it with play speed 1.0. False when the file cannot be opened, is larger than
    // kMaxChartBytes, cannot be decoded, places more than kMaxChips chips or is malformed beyond
    // skipping a line; then ErrorText() says why, ErrorKey() names the reason's language text and
    // the chip list is empty.
    bool Load(const std::string& fullPath, int nBgmAdjust);
    // The whole reading of a chart text. An empty text leaves everything empty and succeeds.
    bool LoadAll(std::string_view strAllStrings, double dbPlaySpeed, int nBgmAdjust);
    const std::string& ErrorText() const { return m_Error; }
    // The language key of the reason of a failed load ("ChartTooLarge", ...); empty after success.
    const std::string& ErrorKey() const { return m_ErrorKey; }

    // zz: two base-36 characters, either case, 0 to 1,295; -1 when short or invalid.
    static int TwoChar36ToInt(std::string_view s);
    // Two hexadecimal characters, 0 to 255; -1 when short or invalid.
    static int TwoChar16ToInt(std::string_view s);
    // One base-36 character then two decimal digits, 0 to 3,599; -1 when short or invalid.
    static int BarNumber3CharToInt(std::string_view s);
    // Lenient decimal: digits with "'" and spaces skipped and the last "." or "," as the point.
    static bool TryParse(std::string_view s, double& result);

    ChipList listChip;
    ChipPositionMap listChipOfPosition;
    std::map<int, CAVIBase> listAVI;  // by zz
    std::map<int, CBMPbase> listBMP;  // by zz
    std::map<int, CBPM> listBPM;      // by internal number
    std::map<int, CWAVBase> listWAV;  // by internal number

    std::string Title, Artist, Comment, Genre;
    std::string strFileName, strFullPath;
    std::string PreImage, PreMovie, Preview;
    std::string SOUND_FULLCOMBO, SOUND_STAGEFAILED;
    double BPM = 120.0;
    double BASEBPM = 0.0;
    int VisibleChipNum = 0;
    int Level = 0;
    bool IsLoadHeadOnly = false;
    double dbPlaySpeed = 1.0;

    int bpmCount = 1;
    int wavCount = 1;
    int CurrentLineCount = 1;

private:
    struct Cursor {
        std::string_view text;
        size_t pos = 0;
        bool AtEnd() const { return pos >= text.size(); }
        char Peek() const { return text[pos]; }
    };

    bool Load_IgnoreSpace(Cursor& cur);
    static bool Load_SkipEmpty(Cursor& cur);
    static bool Load_RemoveOrderText(Cursor& cur, std::string& strOrder);
    static bool Load_RemoveParaText(Cursor& cur, std::string& strPara);
    static bool Load_RemoveCommentText(Cursor& cur, std::string& strComment);
    bool Load_IgnoreComment(Cursor& cur);
    static void Load_ParaCheck(std::string_view strOrderName, const std::string& strOrder,
                               std::string& strPara);

    void LoadLineAnalyze(const std::string& sbOrder, std::string sbPara, const std::string& sbComment);
    bool LoadLineAnalyze_BPM_BPMzz(const std::string& strOrder, const std::string& strPara);
    bool LoadLineAnalyze_WAVVOL_VOLUME(const std::string& strOrder, const std::string& strPara);
    bool LoadLineAnalyze_WAVPAN_PAN(const std::string& strOrder, const std::string& strPara);
    bool LoadLineAnalyze_WAV(const std::string& strOrder, const std::string& strPara,
                             const std::string& strComment);
    bool LoadLineAnalyze_BMP(const std::string& strOrder, const std::string& strPara,
                             const std::string& strComment);
    bool LoadLineAnalyze_AVI_VIDEO(const std::string& strOrder, const std::string& strPara,
                                   const std::string& strComment);
    bool LoadLineAnalyze_Technique(const std::string& strOrder, const std::string& strPara);
    bool LoadLineAnalyze_Handedness(const std::string& strOrder, const std::string& strPara);
    bool LoadLineAnalyze_Chip(const std::string& strOrder, const std::string& strPara);
    // False, with the load failed, when the chip list is full.
    bool HasRoomForChip();

    void Complete(int nBgmAdjust);
    void Fail(std::string error, std::string key = "ChartMalformed");

    // Per-zz tables of the reading; negative marks stand for "not defined yet". Released after it.
    std::vector<int> nTableBPM, nTablePAN, nTableVOL, nTableWAV, nTableTechnique, nTableHandedness;
    // Chips a chart line inserts at the front of the list, in reading order.
    ChipList m_FrontChips;
    std::string m_Error;
    std::string m_ErrorKey;
};

}  // namespace Kessaro

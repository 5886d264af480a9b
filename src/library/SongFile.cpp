// Loading a chart file into a song file, the MIDI conversion, and the two adjustments the play run
// makes after loading (cymbal folding, click offsets).
#include "library/SongFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "charts/CChipExtension.h"
#include "charts/ChartMath.h"
#include "charts/DTXLoader.h"
#include "charts/MuseScore.h"
#include "charts/StaffParser.h"
#include "core/Common.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/midi/MidiFile.h"
#include "library/Folder.h"

using Kessaro::CAVIBase;
using Kessaro::CBMPbase;
using Kessaro::CBPM;
using Kessaro::CChip;
using Kessaro::CChipExtension;
using Kessaro::CWAVBase;
using Kessaro::EChannel;

namespace {

constexpr int kBarTicks = 13440;
constexpr int kQuarterTicks = 3360;
constexpr int kLowestPianoNote = 21;
constexpr int kHighestPianoNote = 108;
constexpr int kDrumChannel = 10;
constexpr uint8_t kTempoMeta = 0x51;
// The last tick a DTX chart can address (bar Z99 ends there). MIDI events past it are dropped: the
// notation pass gives every bar up to the last chip its marks, so a far-off event would flood the list.
constexpr int64_t kLastTick = int64_t{3600} * kBarTicks;

// Minus a setting or a set.def value; the one int without a negative counterpart saturates.
int Negate(int value) {
    return value == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -value;
}

std::string ToLowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool IsPianoChannel(const engine::MidiFileEvent& e) {
    return e.status != engine::MidiStatus::Meta && (e.channel == 1 || e.channel == 2);
}

}  // namespace

SongFile::SongFile(Folder& song) {
    Load(song);
    if (LocalConfig::isCombineCY2LC) CombineCY2LC();
}

void SongFile::Clear() {
    instrumentType = InstrumentType::Unknown;
    BPM = 0.0;
    listChip.clear();
    listAVI.clear();
    listBMP.clear();
    listBPM.clear();
    listWAV.clear();
}

bool SongFile::Fail(const std::string& logLine, const std::string& reason, const std::string& key) {
    Clear();
    engine::Log::Error(logLine);
    m_Error = logLine;
    m_ErrorKey = key;
    if (!reason.empty()) {
        engine::Log::Warning(reason);
        m_Error += " (" + reason + ")";
    }
    return false;
}

bool SongFile::Load(Folder& song) {
    Clear();
    m_Error.clear();
    m_ErrorKey.clear();

    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(song.dtxFullPath, ec);
    if (!ec) song.dtxFullPath = full.string();
    const std::string& path = song.dtxFullPath;

    // A folder or a device in place of the chart counts as missing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return Fail("未找到文件：" + path, "", "ChartMissing");

    const std::string extension = ToLowerAscii(std::filesystem::path(path).extension().string());
    if (extension.empty()) {
        // Not worth a log line: nothing was meant to be read.
        m_Error = "The chart file has no extension: " + path;
        m_ErrorKey = "ChartUnknownType";
        return false;
    }

    const std::string parseError = "歌曲文件解析错误！" + path;
    try {
        if (extension == ".dtx") {
            Kessaro::DTXLoader dtx;
            if (!dtx.Load(path, Negate(LocalConfig::bgmOffset))) {
                return Fail(parseError, dtx.ErrorText(), dtx.ErrorKey());
            }
            Fill(dtx);
            return true;
        }
        if (extension == ".mid") {
            const auto file = Common::ReadFileBytes(path, Kessaro::DTXLoader::kMaxChartBytes);
            if (file.tooLarge) {
                return Fail(parseError,
                            "The file is larger than " +
                                std::to_string(Kessaro::DTXLoader::kMaxChartBytes >> 20) + " MB",
                            "ChartTooLarge");
            }
            if (!file.bytes) return Fail(parseError, "The file cannot be read", "ChartUnreadable");
            const auto midi = engine::ReadMidiFile(*file.bytes);
            if (!midi.ok) return Fail(parseError, midi.error, "ChartMalformed");
            if (!Fill(midi.file, song))
                return Fail(parseError, "The file has no time base", "ChartMalformed");
            return true;
        }
    } catch (const std::exception& e) {
        return Fail(parseError, e.what(), "ChartMalformed");
    }
    return Fail("不能识别的文件！" + path, "", "ChartUnknownType");
}

void SongFile::Fill(Kessaro::DTXLoader& dtx) {
    instrumentType = InstrumentType::Drum;
    BPM = dtx.BPM;
    listBPM = std::move(dtx.listBPM);
    listWAV = std::move(dtx.listWAV);
    listAVI = std::move(dtx.listAVI);
    listBMP = std::move(dtx.listBMP);
    listChip = std::move(dtx.listChip);
    // The reader's position map points into the chips it gave away.
    dtx.listChipOfPosition.clear();
}

bool SongFile::Fill(const engine::MidiFile& midi, const Folder& song) {
    if (midi.ticksPerQuarter <= 0) return false;
    Clear();
    instrumentType = InstrumentType::Drum;

    // A quarter note is 3,360 ticks, and everything comes one lead-in bar late. Single precision, so
    // that a time base of 1,000 places time 3 at 10 ticks (3.36f * 3 = 10.08).
    const float factor = static_cast<float>(kQuarterTicks) / static_cast<float>(midi.ticksPerQuarter);
    const auto position = [factor](int64_t time) -> std::optional<int> {
        const int32_t ticks = Kessaro::TruncToInt32(static_cast<float>(time) * factor);
        if (ticks < 0 || ticks >= kLastTick - kBarTicks) return std::nullopt;
        return ticks + kBarTicks;
    };

    int tempoCounter = 0;
    int noteTracks = 0;
    std::set<int> unmappedNotes;
    for (const engine::MidiTrack& track : midi.tracks) {
        // First scan: the instrument, and whether this is a note track (one note-on and one note-off).
        bool sawOn = false;
        bool sawOff = false;
        for (const engine::MidiFileEvent& e : track.events) {
            if (IsPianoChannel(e)) instrumentType = InstrumentType::Piano;
            sawOn = sawOn || e.status == engine::MidiStatus::NoteOn;
            sawOff = sawOff || e.status == engine::MidiStatus::NoteOff;
            if (sawOn && sawOff) {
                ++noteTracks;
                break;
            }
        }
        // The second note track of the file is the left hand, and so are note-less tracks after it.
        const bool leftHand = noteTracks == 2;

        std::array<std::unique_ptr<CChip>, 128> open;
        for (const engine::MidiFileEvent& e : track.events) {
            const std::optional<int> pos = position(e.tick);
            if (!pos) continue;
            if (e.status == engine::MidiStatus::Meta) {
                if (e.metaType != kTempoMeta) continue;
                const std::optional<double> tempo = engine::MidiTempoBpm(e);
                if (!tempo) continue;
                listBPM.insert_or_assign(tempoCounter, CBPM{*tempo, tempoCounter, 0});
                listChip.push_back(std::make_unique<CChip>(*pos, 0, tempoCounter, EChannel::BPMEx));
                ++tempoCounter;
                if (BPM == 0.0) BPM = *tempo;
                continue;
            }
            if (e.channel == kDrumChannel) {
                if (e.status != engine::MidiStatus::NoteOn) continue;
                const auto channel = MuseScore::MidiToEChannel(e.note);
                if (!channel) {
                    if (unmappedNotes.insert(e.note).second) {
                        engine::Log::Warning(
                            "MIDI drum note " + std::to_string(e.note) +
                            " has no drum channel; its hits are skipped: " + song.dtxFullPath);
                    }
                    continue;
                }
                listChip.push_back(std::make_unique<CChip>(*pos, 1, *channel));
                continue;
            }
            if (!IsPianoChannel(e)) continue;
            const int note = std::clamp<int>(e.note, kLowestPianoNote, kHighestPianoNote);
            std::unique_ptr<CChip>& slot = open[static_cast<size_t>(note)];
            if (e.status == engine::MidiStatus::NoteOn) {
                if (slot) {
                    engine::Log::Warning("读取 Midi文件内容时检测到状态错误！On");
                    continue;
                }
                slot = std::make_unique<CChip>(*pos, note, EChannel::Piano);
                slot->IsLeftHand = leftHand;
            } else {
                if (!slot) {
                    engine::Log::Warning("读取 Midi文件内容时检测到状态错误！Off");
                    continue;
                }
                slot->noteOffPos = *pos;
                listChip.push_back(std::move(slot));
            }
        }
        // Notes still open at the end of the track are dropped with `open`.
    }

    // The entry's music, background picture and movie.
    std::string bgmPath;
    if (!song.bgmFile.empty()) {
        const auto folder = std::filesystem::path(song.dtxFullPath).parent_path();
        // Named below the chart's folder, as DTX sounds are: the sound front resolves it there.
        if (const auto resolved = engine::ResolveUnder(folder, song.bgmFile)) {
            bgmPath = resolved->lexically_relative(folder).generic_string();
        }
    }
    CWAVBase bgm(1, 1, 0, 100, bgmPath, "");
    bgm.bIsBGMSound = true;
    listWAV.insert_or_assign(1, std::move(bgm));
    listChip.push_back(std::make_unique<CChip>(kBarTicks, 1, 1, EChannel::BGM));

    listBMP.insert_or_assign(1, CBMPbase(1, song.bgImage, "", true));
    listChip.push_back(std::make_unique<CChip>(0, 1, 1, EChannel::BGALayer1));
    if (!song.mpeg.empty()) {
        listAVI.insert_or_assign(1, CAVIBase(1, song.mpeg, "", 1.0));
        listChip.push_back(std::make_unique<CChip>(0, 1, 1, EChannel::Movie));
    }

    // The notation pass needs a position map for the dynamics marks; nothing reads it afterwards.
    Kessaro::ChipPositionMap positions;
    StaffParser parser;
    parser.Parser(listChip, &positions);
    CChipExtension::CalculateAllPlayPositions(listChip, 0.0, listBPM);
    const int bgmAdjust = Negate(song.bgmOffset);
    for (const auto& chip : listChip) CChipExtension::AddPlayPositionMsForSE(*chip, bgmAdjust);
    return true;
}

void SongFile::CombineCY2LC() {
    // Ticks that hold a LeftCymbal chip, those made here included.
    std::unordered_set<int> leftCymbalTicks;
    for (const auto& chip : listChip) {
        if (chip->Channel == EChannel::LeftCymbal) leftCymbalTicks.insert(chip->noteOnPos);
    }
    Kessaro::ChipList kept;
    kept.reserve(listChip.size());
    for (auto& chip : listChip) {
        if (chip->Channel == EChannel::Cymbal) {
            if (!leftCymbalTicks.insert(chip->noteOnPos).second) continue;
            chip->Channel = EChannel::LeftCymbal;
        }
        kept.push_back(std::move(chip));
    }
    listChip = std::move(kept);
}

void SongFile::SetOffsetForClick(int offset) {
    for (const auto& chip : listChip) {
        if (chip->Channel == EChannel::Click) chip->noteOnTimeOffset_ms = offset;
    }
}

// Small charts for play-run tests: a DTX text built line by line, written into a song folder and
// read through SongFile as a run reads it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "library/Folder.h"

namespace runtest {

// DTX channel numbers the tests use.
namespace dtx {
inline constexpr const char* kBgm = "01";
inline constexpr const char* kBpmChange = "08";  // an extended tempo chip: pairs name #BPMzz
inline constexpr const char* kBga = "04";
inline constexpr const char* kHiHat = "11";
inline constexpr const char* kSnare = "12";
inline constexpr const char* kBassDrum = "13";
inline constexpr const char* kHighTom = "14";
inline constexpr const char* kLowTom = "15";
inline constexpr const char* kFloorTom = "17";
}  // namespace dtx

class ChartBuilder {
public:
    ChartBuilder& Bpm(double bpm);
    // #BPMzz for tempo change chips.
    ChartBuilder& BpmDefinition(const std::string& zz, double bpm);
    ChartBuilder& Wav(const std::string& zz, const std::string& file);
    ChartBuilder& Bmp(const std::string& zz, const std::string& file);
    // The song's music: sound 01 started at the top of the bar.
    ChartBuilder& Bgm(int bar, const std::string& file = "bgm.wav");
    // One bar of one channel: "#BBBCC: pairs", the pairs spread evenly over the bar.
    ChartBuilder& Chips(int bar, const std::string& channel, const std::string& pairs);
    ChartBuilder& Line(const std::string& line);

    std::string Text() const;
    // Writes the chart as folder/name and returns the song entry for it.
    Folder Write(const std::filesystem::path& folder, const std::string& name = "song.dtx") const;

private:
    std::vector<std::string> m_Lines;
};

}  // namespace runtest

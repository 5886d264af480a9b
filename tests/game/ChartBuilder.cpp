// Chart texts for the run tests.
#include "game/ChartBuilder.h"

#include <cstdio>

#include "support/TestApp.h"

namespace runtest {

namespace {

// %g writes 120 without trailing zeros and keeps six significant digits, so 123.4567 becomes
// 123.457.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Pads the bar to three digits so that the channel can follow without a separator: bar 7, channel
// 12 gives #00712.
std::string Bar(int bar) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", bar);
    return text;
}

}  // namespace

ChartBuilder& ChartBuilder::Bpm(double bpm) { return Line("#BPM: " + Number(bpm)); }

ChartBuilder& ChartBuilder::BpmDefinition(const std::string& zz, double bpm) {
    return Line("#BPM" + zz + ": " + Number(bpm));
}

ChartBuilder& ChartBuilder::Wav(const std::string& zz, const std::string& file) {
    return Line("#WAV" + zz + ": " + file);
}

ChartBuilder& ChartBuilder::Bmp(const std::string& zz, const std::string& file) {
    return Line("#BMP" + zz + ": " + file);
}

ChartBuilder& ChartBuilder::Bgm(int bar, const std::string& file) {
    // Sound 01 is taken here: a second Bgm with another file adds another #WAV01 line.
    Wav("01", file);
    return Chips(bar, dtx::kBgm, "01");
}

ChartBuilder& ChartBuilder::Chips(int bar, const std::string& channel, const std::string& pairs) {
    return Line("#" + Bar(bar) + channel + ": " + pairs);
}

// The calls that add to the chart all end here, so lines stay in call order and calls can be
// chained.
ChartBuilder& ChartBuilder::Line(const std::string& line) {
    m_Lines.push_back(line);
    return *this;
}

std::string ChartBuilder::Text() const {
    std::string text;
    for (const auto& line : m_Lines) text += line + "\n";
    return text;
}

Folder ChartBuilder::Write(const std::filesystem::path& folder, const std::string& name) const {
    // The returned entry points at this file, so lines added to the builder later need another
    // Write.
    testsupport::WriteFile(folder / name, Text());
    Folder song(FolderType::Song);
    song.title = name;
    song.dtxFullPath = (folder / name).string();
    return song;
}

}  // namespace runtest

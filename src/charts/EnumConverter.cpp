// The pad, channel and lane tables.
#include "charts/EnumConverter.h"

#include <array>
#include <cstddef>

using Kessaro::EChannel;

namespace {

constexpr int kFirstDrumChannel = 12;  // LeftCymbalStop
constexpr int kLastDrumChannel = 28;   // LeftBassDrum

struct ChannelRow {
    EPad pad;
    ELane lane;
    int prefab;
};

// Indexed by channel - 12.
constexpr std::array<ChannelRow, kLastDrumChannel - kFirstDrumChannel + 1> kChannelRows{{
    {EPad::LC, ELane::LC, 16},  // LeftCymbalStop
    {EPad::SD, ELane::SD, 12},  // SnareStick
    {EPad::HT, ELane::HT, 13},  // HighTomStick
    {EPad::LT, ELane::LT, 14},  // LowTomStick
    {EPad::FT, ELane::FT, 15},  // FloorTomStick
    {EPad::HH, ELane::HH, 1},   // HiHatClose
    {EPad::SD, ELane::SD, 2},   // Snare
    {EPad::BD, ELane::BD, 3},   // BassDrum
    {EPad::HT, ELane::HT, 4},   // HighTom
    {EPad::LT, ELane::LT, 5},   // LowTom
    {EPad::CY, ELane::CY, 7},   // Cymbal
    {EPad::FT, ELane::FT, 6},   // FloorTom
    {EPad::HHO, ELane::HH, 8},  // HiHatOpen
    {EPad::RD, ELane::CY, 9},   // RideCymbal
    {EPad::LC, ELane::LC, 0},   // LeftCymbal
    {EPad::HP, ELane::HH, 11},  // LeftPedal
    {EPad::BD, ELane::BD, 10},  // LeftBassDrum
}};

constexpr ChannelRow kNoDrum{EPad::Unknown, ELane::Unknown, -1};

const ChannelRow& RowOf(EChannel e) {
    const int c = Kessaro::ToInt(e);
    if (c < kFirstDrumChannel || c > kLastDrumChannel) return kNoDrum;
    return kChannelRows[static_cast<size_t>(c - kFirstDrumChannel)];
}

struct PadRow {
    EChannel channel;
    ELane lane;
    EPad pad3;
};

// Indexed by pad, HH 0 to HP 10.
constexpr std::array<PadRow, kDrumPadCount> kPadRows{{
    {EChannel::HiHatClose, ELane::HH, EPad::HH},  // HH
    {EChannel::Snare, ELane::SD, EPad::SD},       // SD
    {EChannel::BassDrum, ELane::BD, EPad::BD},    // BD
    {EChannel::HighTom, ELane::HT, EPad::BD},     // HT
    {EChannel::LowTom, ELane::LT, EPad::BD},      // LT
    {EChannel::Cymbal, ELane::CY, EPad::BD},      // CY
    {EChannel::FloorTom, ELane::FT, EPad::BD},    // FT
    {EChannel::HiHatOpen, ELane::HH, EPad::HH},   // HHO
    {EChannel::RideCymbal, ELane::CY, EPad::BD},  // RD
    {EChannel::LeftCymbal, ELane::LC, EPad::HH},  // LC
    {EChannel::HiHatClose, ELane::HH, EPad::HH},  // HP
}};

// A pad outside the drum kit is a caller's mistake; at() reports it instead of reading past the table.
const PadRow& RowOf(EPad t) { return kPadRows.at(static_cast<size_t>(static_cast<int>(t))); }

constexpr std::array<const char*, 12> kPrefabNames{
    "LeftCymbal", "HiHatClose", "Snare",     "BassDrum",   "HighTom",      "LowTom",
    "FloorTom",   "Cymbal",     "HiHatOpen", "RideCymbal", "LeftBassDrum", "LeftPedal",
};

}  // namespace

EChannel EnumConverter::EchannelFromPad(EPad t) { return RowOf(t).channel; }

ELane EnumConverter::LaneFromPad(EPad t) { return RowOf(t).lane; }

EPad EnumConverter::PadTo3Pad(EPad t) { return RowOf(t).pad3; }

EPad EnumConverter::EPadFromChannel(EChannel e) { return RowOf(e).pad; }

ELane EnumConverter::LaneFromChannel(EChannel e) { return RowOf(e).lane; }

int EnumConverter::GetNotePrefabID(EChannel chan) { return RowOf(chan).prefab; }

std::string EnumConverter::GetNotePrefabName(int idx) {
    if (idx < 0 || idx >= static_cast<int>(kPrefabNames.size())) return {};
    return kPrefabNames[static_cast<size_t>(idx)];
}

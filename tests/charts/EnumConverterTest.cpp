// The pad, channel and lane tables against the kit layout they encode.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "charts/EnumConverter.h"

using Kessaro::EChannel;

TEST(EnumConverter, ChannelTables) {
    struct Case {
        int channel;
        EPad pad;
        ELane lane;
        int prefab;
        const char* prefabName;  // the name the template index maps back to
    };
    // Template numbers do not follow channel order: 22 has 7 and 23 has 6. Channels 12 to 16 share
    // pads and lanes with the main drums but have templates of their own, 12 to 16, without names.
    // Channels without a pad get Unknown and -1 instead of an exception, even at -1 or 100000, so
    // a caller can pass any channel and check the result.
    const Case cases[] = {
        {12, EPad::LC, ELane::LC, 16, ""},
        {13, EPad::SD, ELane::SD, 12, ""},
        {14, EPad::HT, ELane::HT, 13, ""},
        {15, EPad::LT, ELane::LT, 14, ""},
        {16, EPad::FT, ELane::FT, 15, ""},
        {17, EPad::HH, ELane::HH, 1, "HiHatClose"},
        {18, EPad::SD, ELane::SD, 2, "Snare"},
        {19, EPad::BD, ELane::BD, 3, "BassDrum"},
        {20, EPad::HT, ELane::HT, 4, "HighTom"},
        {21, EPad::LT, ELane::LT, 5, "LowTom"},
        {22, EPad::CY, ELane::CY, 7, "Cymbal"},
        {23, EPad::FT, ELane::FT, 6, "FloorTom"},
        {24, EPad::HHO, ELane::HH, 8, "HiHatOpen"},  // open hi-hat: own pad, hi-hat lane
        {25, EPad::RD, ELane::CY, 9, "RideCymbal"},  // ride: own pad, cymbal lane
        {26, EPad::LC, ELane::LC, 0, "LeftCymbal"},
        {27, EPad::HP, ELane::HH, 11, "LeftPedal"},  // pedal: own pad, hi-hat lane
        {28, EPad::BD, ELane::BD, 10, "LeftBassDrum"},
        {11, EPad::Unknown, ELane::Unknown, -1, ""},
        {29, EPad::Unknown, ELane::Unknown, -1, ""},  // no name, no pad
        {31, EPad::Unknown, ELane::Unknown, -1, ""},  // fill-in is drawn but never played
        {1, EPad::Unknown, ELane::Unknown, -1, ""},
        {-1, EPad::Unknown, ELane::Unknown, -1, ""},
        {254, EPad::Unknown, ELane::Unknown, -1, ""},
        {100000, EPad::Unknown, ELane::Unknown, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto channel = static_cast<EChannel>(c.channel);
        EXPECT_EQ(EnumConverter::EPadFromChannel(channel), c.pad);
        EXPECT_EQ(EnumConverter::LaneFromChannel(channel), c.lane);
        EXPECT_EQ(EnumConverter::GetNotePrefabID(channel), c.prefab);
        // 0 is a valid template, the left cymbal, so the test must include it; -1 means there is
        // none.
        if (c.prefab >= 0) {
            EXPECT_EQ(EnumConverter::GetNotePrefabName(c.prefab), c.prefabName);
        }
    }
}

TEST(EnumConverter, PadTables) {
    struct Case {
        EPad pad;
        EChannel channel;
        ELane lane;
        EPad pad3;
    };
    // This is no inverse of the channel table. LeftPedal maps to HP, but HP maps back to
    // HiHatClose, and LeftBassDrum goes to BD and returns as BassDrum. The three-pad column folds
    // the kit into HH, SD and BD: the hi-hats, pedal and left cymbal become HH, the snare stays
    // SD, and the toms and remaining cymbals join BD.
    const Case cases[] = {
        {EPad::HH, EChannel::HiHatClose, ELane::HH, EPad::HH},
        {EPad::SD, EChannel::Snare, ELane::SD, EPad::SD},
        {EPad::BD, EChannel::BassDrum, ELane::BD, EPad::BD},
        {EPad::HT, EChannel::HighTom, ELane::HT, EPad::BD},
        {EPad::LT, EChannel::LowTom, ELane::LT, EPad::BD},
        {EPad::CY, EChannel::Cymbal, ELane::CY, EPad::BD},
        {EPad::FT, EChannel::FloorTom, ELane::FT, EPad::BD},
        {EPad::HHO, EChannel::HiHatOpen, ELane::HH, EPad::HH},
        {EPad::RD, EChannel::RideCymbal, ELane::CY, EPad::BD},
        {EPad::LC, EChannel::LeftCymbal, ELane::LC, EPad::HH},
        {EPad::HP, EChannel::HiHatClose, ELane::HH, EPad::HH},  // the pedal sounds the closed hi-hat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pad));
        EXPECT_EQ(EnumConverter::EchannelFromPad(c.pad), c.channel);
        EXPECT_EQ(EnumConverter::LaneFromPad(c.pad), c.lane);
        EXPECT_EQ(EnumConverter::PadTo3Pad(c.pad), c.pad3);
    }
}

TEST(EnumConverter, PadTablesRefusePadsOutsideTheKit) {
    // Unlike the channel lookups, these throw for a value outside the kit, so code that may hold
    // Unknown, as EPadFromChannel returns for a fill-in, must check it first.
    for (const EPad pad : {EPad::GtR, EPad::Capture, EPad::Unknown, static_cast<EPad>(-1)}) {
        SCOPED_TRACE(static_cast<int>(pad));
        EXPECT_THROW(EnumConverter::EchannelFromPad(pad), std::out_of_range);
        EXPECT_THROW(EnumConverter::LaneFromPad(pad), std::out_of_range);
        EXPECT_THROW(EnumConverter::PadTo3Pad(pad), std::out_of_range);
    }
}

TEST(EnumConverter, PrefabNamesOutsideTheMainDrumsAreEmpty) {
    // 12 is a real template, used by channel 13, but the names end at 11.
    EXPECT_EQ(EnumConverter::GetNotePrefabName(12), "");
    // -1 is the answer for a channel without a template, so it can be passed on to the name lookup
    // without a check.
    EXPECT_EQ(EnumConverter::GetNotePrefabName(-1), "");
}

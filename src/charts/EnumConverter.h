// Fixed tables between the chart's drum channels, the kit's pads and the lanes the scenes draw, and
// the index of each drum channel's note template in a scene.
#pragma once

#include <string>

#include "charts/EChannel.h"
#include "charts/ELane.h"
#include "core/EPad.h"

class EnumConverter {
public:
    EnumConverter() = delete;

    // The pad tables take the drum pads HH to HP (0 to 10) only; any other pad throws std::out_of_range.
    static Kessaro::EChannel EchannelFromPad(EPad t);
    static ELane LaneFromPad(EPad t);
    // Folded for the three-lane layout: hi-hat side HH, snare SD, everything else BD.
    static EPad PadTo3Pad(EPad t);

    // The channel tables cover the drum channels 12 to 28; any other channel gives Unknown (-1 for
    // the template index).
    static EPad EPadFromChannel(Kessaro::EChannel e);
    static ELane LaneFromChannel(Kessaro::EChannel e);
    static int GetNotePrefabID(Kessaro::EChannel chan);
    // The channel name of template index 0 to 11, "" for any other index.
    static std::string GetNotePrefabName(int idx);
};

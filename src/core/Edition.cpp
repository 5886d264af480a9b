// The channels whose editions differ from the normal one, and how.
#include "core/Edition.h"

// Starts with every flag off and turns on just those of the matching channel. The comparison is
// exact and case-sensitive, so "ch_oem" falls through every branch and gets the normal edition.
Edition Edition::Of(std::string_view channel) {
    Edition e;
    if (channel == "Ch_Global") {
        e.m_English = true;
        e.m_PlainStart = true;
    } else if (channel == "Ch_OEM") {
        e.m_NoComposer = true;
        e.m_NoHelp = true;
        e.m_NoNotices = true;
    } else if (channel == "Ch_Ruvida") {
        e.m_NoComposer = true;
        e.m_NoHelp = true;
        e.m_NoNotices = true;
        e.m_NoSecondTab = true;
        e.m_NoSkins = true;
    } else if (channel == "Ch_Jorvale") {
        e.m_NoStartHint = true;
        e.m_NoBluetooth = true;
    }
    return e;
}

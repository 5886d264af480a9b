// The editions of the distribution channels: what each one changes, as the screens ask it.
#include <gtest/gtest.h>

#include "core/Edition.h"

namespace {

// Each channel is one row, and a row fixes the answer to all nine questions, so a change that
// leaks from one edition into another fails here too.
TEST(Edition, EachChannelAnswersTheScreensQuestions) {
    struct Case {
        const char* channel;
        // The rows fill these flags by position and all of them are bool, so a flag put in the
        // wrong place still compiles. Keep this order, the columns of the rows and the checks
        // below in step.
        bool english, plainStart, noComposer, noHelp, notices, noSecondTab, skins, startHint, bluetooth;
    };
    const Case cases[] = {
        {"Ch_Normal", false, false, false, false, true, false, true, true, true},
        {"Ch_Global", true, true, false, false, true, false, true, true, true},
        {"Ch_OEM", false, false, true, true, false, false, true, true, true},
        {"Ch_Ruvida", false, false, true, true, false, true, false, true, true},
        {"Ch_Jorvale", false, false, false, false, true, false, true, false, false},
        // Names are exact: an unknown or empty channel is the normal edition.
        {"", false, false, false, false, true, false, true, true, true},
        {"ch_global", false, false, false, false, true, false, true, true, true},
    };
    for (const auto& c : cases) {
        // Names the channel in a failure; for the row with the empty name the trace text is blank.
        SCOPED_TRACE(c.channel);
        const Edition e = Edition::Of(c.channel);
        EXPECT_EQ(e.UsesEnglishResources(), c.english);
        EXPECT_EQ(e.HasPlainStartButton(), c.plainStart);
        EXPECT_EQ(e.HidesComposer(), c.noComposer);
        EXPECT_EQ(e.HidesHelpButton(), c.noHelp);
        EXPECT_EQ(e.KeepsLoginNotices(), c.notices);
        EXPECT_EQ(e.HidesSecondLibraryTab(), c.noSecondTab);
        EXPECT_EQ(e.HasSkinChoice(), c.skins);
        EXPECT_EQ(e.ShowsStartHint(), c.startHint);
        EXPECT_EQ(e.HasBluetooth(), c.bluetooth);
    }
}

}  // namespace

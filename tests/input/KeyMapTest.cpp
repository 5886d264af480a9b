// The piano key map.
#include <gtest/gtest.h>

#include "input/KeyMap.h"

namespace {

// The rows fit note = piano key + 21: key 45 gives 66 and key 53 gives 74.
TEST(KeyMap, TheHomeRowPlaysNotes66To74AndNothingElsePlays) {
    // The map is static, so entries from an earlier test would spoil the check before Init.
    KeyMap::m_KeyCodeToPianoKey.clear();
    EXPECT_EQ(KeyMap::KeyCode2MidiValue('s'), -1);  // before Init
    KeyMap::Init();
    // A second Init must leave 88 entries, not add more.
    KeyMap::Init();
    EXPECT_EQ(KeyMap::m_KeyCodeToPianoKey.size(), 88u);
    struct Case {
        int key;
        int note;
        const char* why;
    };
    const Case cases[] = {
        {'a', 66, "A is piano key 45"},
        {'s', 67, "S"},
        {'l', 74, "L is piano key 53"},
        {'q', -1, "Q has no note"},
        {0, -1, "no key has no note, though the empty entries hold 0"},
        {'A', -1, "codes are lower case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KeyMap::KeyCode2MidiValue(c.key), c.note);
    }
}

}  // namespace

// The piano key map: which computer keys play which piano notes in the piano mode.
#pragma once

#include <vector>

class KeyMap {
public:
    // Key code of each piano key 0..87 (MIDI note = index + 21); 0 where no key plays it.
    static inline std::vector<int> m_KeyCodeToPianoKey;

    // The 88 keys, with A S D F G H J K L on notes 66 to 74. Main thread, at start-up.
    static void Init();
    // The MIDI note a key plays, or -1 (also for 0, no key).
    static int KeyCode2MidiValue(int keyCode);
};

// The piano key map.
#include "input/KeyMap.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kPianoKeys = 88;
constexpr int kLowestNote = 21;
constexpr int kHomeRowFirstKey = 45;  // MIDI note 66
constexpr std::array<int, 9> kHomeRow = {'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l'};

}  // namespace

void KeyMap::Init() {
    // Built afresh, so a second call cannot leave a longer map behind.
    m_KeyCodeToPianoKey.assign(kPianoKeys, 0);
    std::copy(kHomeRow.begin(), kHomeRow.end(), m_KeyCodeToPianoKey.begin() + kHomeRowFirstKey);
}

int KeyMap::KeyCode2MidiValue(int keyCode) {
    // The empty entries hold 0, which is no key rather than a key of note 21.
    if (keyCode == 0) return -1;
    const auto it = std::find(m_KeyCodeToPianoKey.begin(), m_KeyCodeToPianoKey.end(), keyCode);
    if (it == m_KeyCodeToPianoKey.end()) return -1;
    return static_cast<int>(it - m_KeyCodeToPianoKey.begin()) + kLowestNote;
}

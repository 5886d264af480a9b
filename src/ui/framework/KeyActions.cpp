// Looking inputs up in a screen's action table, and the hint bar's text made from it.
#include "ui/framework/KeyActions.h"

#include <array>

#include "core/Language.h"

namespace ui {

namespace {

// Matches key and pad events against the rows of one table and builds the hint text from the same
// rows. HandleKey and HandlePad walk the rows in the order they were added and stop at the first
// that matches and applies, while HintText collects every hinted pad row that applies. Conditions
// are asked anew on each walk, so the answers and the hints can change without rebuilding the
// table.
bool Held(KeyActions::EHeld want, bool down) {
    switch (want) {
        case KeyActions::EHeld::Any:
            return true;
        case KeyActions::EHeld::Up:
            return !down;
        case KeyActions::EHeld::Down:
            return down;
    }
    return false;
}

// The drum pads by EPad number, as the language table names their hint words.
constexpr std::array<const char*, kDrumPadCount> kPadNames = {"HH", "SD",  "BD", "HT", "LT", "CY",
                                                              "FT", "HHO", "RD", "LC", "HP"};

constexpr const char* kHintGap = "    ";

}  // namespace

bool KeyActions::Row::MatchesKey(const STInputEvent& evt) const {
    return !isPad && key == evt.Note && Held(shift, evt.Shift) && Held(control, evt.Control);
}

bool KeyActions::Row::MatchesPad(const STInputEvent& evt) const { return isPad && pad == evt.Pad; }

// The reference lets the caller chain Hint or Shift, but it points into the vector: adding another
// row may move the rows, so it must not be kept.
KeyActions::Row& KeyActions::Add(Row row) {
    m_Rows.push_back(std::move(row));
    return m_Rows.back();
}

KeyActions::Row& KeyActions::Key(int code, Action action) {
    Row row;
    row.key = code;
    row.action = std::move(action);
    return Add(std::move(row));
}

void KeyActions::Keys(std::initializer_list<int> codes, const Action& action) {
    for (int code : codes) Key(code, action);
}

KeyActions::Row& KeyActions::Pad(EPad pad, Action action) {
    Row row;
    row.isPad = true;
    row.pad = pad;
    row.action = std::move(action);
    return Add(std::move(row));
}

bool KeyActions::HandleKey(const STInputEvent& evt) const {
    for (const Row& row : m_Rows) {
        if (!row.MatchesKey(evt) || !row.Applies()) continue;
        // A row without an action still answers the input, so the rows after it are not tried.
        if (row.action) row.action();
        return true;
    }
    return false;
}

bool KeyActions::HandlePad(const STInputEvent& evt) const {
    for (const Row& row : m_Rows) {
        if (!row.MatchesPad(evt) || !row.Applies()) continue;
        if (row.action) row.action();
        return true;
    }
    return false;
}

std::string KeyActions::PadHintKey(EPad pad) {
    const int i = static_cast<int>(pad);
    // A pad number outside the name table gives an empty key instead of reading past the array.
    if (i < 0 || i >= kDrumPadCount) return {};
    return std::string("HintPad") + kPadNames[static_cast<size_t>(i)];
}

std::string KeyActions::HintText() const {
    std::string text;
    for (const Row& row : m_Rows) {
        if (!row.isPad || row.hint.empty() || !row.Applies()) continue;
        if (!text.empty()) text += kHintGap;
        text += Language::Get(row.hint) + " [" + Language::Get(PadHintKey(row.pad)) + "]";
    }
    return text;
}

}  // namespace ui

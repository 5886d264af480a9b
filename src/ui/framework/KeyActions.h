// A screen's key and drum-pad actions as one table. The screen's handlers look their input up in
// it, the screen's hint bar names the pad rows that carry a hint, and tests read the same rows, so
// a shortcut is written down once.
//
//   m_Keys.Key(KeyCodes::Escape, [this] { OnBack(); });
//   m_Keys.Key(kMinusKey, [this] { StepMusic(-0.1f); }).NoShift();
//   m_Keys.Key(kMinusKey, [this] { StepDrums(-0.1f); }).Shift();
//   m_Pads.Pad(EPad::LT, [this] { OnUp(); }).Hint("HintUp");
//
// Rows are tried in order; the first row that matches the input, and whose condition holds, acts.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/EPad.h"
#include "core/STInputEvent.h"

namespace ui {

class KeyActions {
public:
    using Action = std::function<void()>;
    using Condition = std::function<bool()>;

    // Whether a modifier key must be down, up, or does not matter.
    enum class EHeld { Any, Up, Down };

    struct Row {
        bool isPad = false;
        int key = 0;               // keyboard rows: the key code
        EPad pad = EPad::Unknown;  // pad rows
        EHeld shift = EHeld::Any;
        EHeld control = EHeld::Any;
        Action action;
        Condition when;    // the row applies only while this holds; unset: always
        std::string hint;  // pad rows: the language key of the hint bar's word for this pad

        Row& Shift() { return shift = EHeld::Down, *this; }
        Row& NoShift() { return shift = EHeld::Up, *this; }
        Row& Control() { return control = EHeld::Down, *this; }
        Row& When(Condition c) { return when = std::move(c), *this; }
        Row& Hint(std::string languageKey) { return hint = std::move(languageKey), *this; }

        bool Applies() const { return !when || when(); }
        bool MatchesKey(const STInputEvent& evt) const;
        bool MatchesPad(const STInputEvent& evt) const;
    };

    // A row for a key (the event's key code), and one for each of several keys.
    Row& Key(int code, Action action);
    void Keys(std::initializer_list<int> codes, const Action& action);
    // A row for a drum pad (the event's pad).
    Row& Pad(EPad pad, Action action);
    Row& Add(Row row);

    // Runs the first key row that answers the key event; false when none did.
    bool HandleKey(const STInputEvent& evt) const;
    // Runs the first pad row that answers the pad event; false when none did.
    bool HandlePad(const STInputEvent& evt) const;

    // The hint bar's text in the current language: "word [pad]" for every hinted pad row that
    // applies now, in table order, four spaces apart.
    std::string HintText() const;
    // The language key of a pad's name in the hint bar ("HintPadSD").
    static std::string PadHintKey(EPad pad);

    const std::vector<Row>& Rows() const { return m_Rows; }
    bool empty() const { return m_Rows.empty(); }

private:
    std::vector<Row> m_Rows;
};

}  // namespace ui

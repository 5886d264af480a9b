// The dialogs' drum-pad rule, kept in one place: the snare confirms and the bass drum cancels.
// Every screen that answers with pads adds its rows through these, so the pads and their hint
// words ("确定", "取消") stay the same everywhere.
#pragma once

#include "ui/framework/KeyActions.h"

namespace ui {

inline constexpr EPad kConfirmPad = EPad::SD;
inline constexpr EPad kCancelPad = EPad::BD;

inline KeyActions::Row& ConfirmPad(KeyActions& pads, KeyActions::Action confirm) {
    return pads.Pad(kConfirmPad, std::move(confirm)).Hint("HintConfirm");
}

inline KeyActions::Row& CancelPad(KeyActions& pads, KeyActions::Action cancel) {
    return pads.Pad(kCancelPad, std::move(cancel)).Hint("HintCancel");
}

}  // namespace ui

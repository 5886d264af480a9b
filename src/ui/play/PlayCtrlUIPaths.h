// Every path the overlay looks up in its layout "Prefab/UI/PlayCtrlUI", in one place so the
// layout check reads the same list.
#pragma once

#include <array>

// Keeps the layout's object paths as compile-time constants, so the overlay, its displays and the
// touch markers share one spelling. The paths from VSRoot to FunctionGroup, and RowTemplate, start
// at the layout's root, with a slash between levels. The short names near the end are relative to
// a nearer object: the power light, a button, the markers' object or a copied row. Each path is
// written out in full, so renaming a parent in the layout means changing the path of each child
// listed here as well.
struct PlayCtrlUIPaths {
    static constexpr const char* VSRoot = "VSRoot";
    // Left belongs to the own client and right to the other player; ShowVersusHeader decides by
    // comparing ids with OwnClientId.
    static constexpr const char* LeftName = "VSRoot/LeftName";
    static constexpr const char* RightName = "VSRoot/RightName";
    static constexpr const char* LeftScore = "VSRoot/LeftScore";
    static constexpr const char* RightScore = "VSRoot/RightScore";
    // The object is called LeftCombo, without the "Num" of the constant; the right side differs in
    // the same way.
    static constexpr const char* LeftComboNum = "VSRoot/LeftCombo";
    static constexpr const char* RightComboNum = "VSRoot/RightCombo";
    static constexpr const char* SongName = "VSRoot/SongName";
    // BuildPlayerRows takes child 0 of this object as the row template, so nothing may be placed
    // before the template in the layout.
    static constexpr const char* PlayerDataRoot = "PlayerDataRoot";
    static constexpr const char* ComboRoot = "ComboRoot";
    static constexpr const char* ComboNum = "ComboRoot/ComboNum";
    static constexpr const char* ComboWord = "ComboRoot/Combo";
    static constexpr const char* ScoreNum = "ComboRoot/ScoreNum";
    static constexpr const char* FeverScoreNum = "ComboRoot/FeverScoreNum";
    static constexpr const char* PowerRoot = "PowerRoot";
    static constexpr const char* PowerProgress = "PowerRoot/Progress";
    static constexpr const char* PowerLight = "PowerRoot/PowerLight";
    static constexpr const char* DtxLabel = "DtxLabel";
    static constexpr const char* DebugInfo = "DebugInfo";
    static constexpr const char* RuntimeInfo = "RuntimeInfo";
    static constexpr const char* InfoText = "RuntimeInfo/InfoText";
    static constexpr const char* ShowCtrl = "ShowCtrl";
    static constexpr const char* StaffLeft = "StaffLeft";
    static constexpr const char* StaffRight = "StaffRight";
    static constexpr const char* TouchFlag = "TouchFlag";
    static constexpr const char* RightMovePanel = "RightMovePanel";
    static constexpr const char* SelectBG = "RightMovePanel/SelectBG";
    static constexpr const char* Return = "RightMovePanel/Return";
    static constexpr const char* Play = "RightMovePanel/Play";
    // Has no entry in FunctionGroup, where index 1 is Play alone.
    static constexpr const char* Pause = "RightMovePanel/Pause";
    static constexpr const char* Stop = "RightMovePanel/Stop";
    // Minus, Plus and Value share a parent that is itself entry 3 of FunctionGroup; the Speed
    // parent is entry 4 and the Scroll parent entry 5. Those three are written there as literals,
    // so a renamed parent has to be changed in both places.
    static constexpr const char* OffsetMinus = "RightMovePanel/Offset/Minus";
    static constexpr const char* OffsetPlus = "RightMovePanel/Offset/Plus";
    static constexpr const char* BgmOffset = "RightMovePanel/Offset/Value";
    static constexpr const char* SpeedMinus = "RightMovePanel/Speed/Minus";
    static constexpr const char* SpeedPlus = "RightMovePanel/Speed/Plus";
    static constexpr const char* GameSpeed = "RightMovePanel/Speed/Value";
    static constexpr const char* ScrollMinus = "RightMovePanel/Scroll/Minus";
    static constexpr const char* ScrollPlus = "RightMovePanel/Scroll/Plus";
    static constexpr const char* ScrollSpeed = "RightMovePanel/Scroll/Value";
    static constexpr const char* Mute = "RightMovePanel/Mute";
    static constexpr const char* ABChange = "RightMovePanel/AB";
    static constexpr const char* AutoPlay = "RightMovePanel/AutoPlay";
    static constexpr const char* ChangeMode = "RightMovePanel/ChangeMode";
    // Volume and the controls after it, down to BgAlpha, are not in FunctionGroup, so the
    // selection frame has no entry for them.
    static constexpr const char* Volume = "RightMovePanel/Volume";
    static constexpr const char* Blind = "RightMovePanel/Blind";
    static constexpr const char* Solo = "RightMovePanel/Solo";
    static constexpr const char* Metronome = "RightMovePanel/Metronome";
    static constexpr const char* Pointer = "RightMovePanel/Pointer";
    static constexpr const char* Writing = "RightMovePanel/Writing";
    static constexpr const char* BgAlpha = "RightMovePanel/BgAlpha";
    // The entries the selection frame sits on, by function index (0 exit, 1 play, 2 stop,
    // 6 mute, 7 A-B, 8 auto play, 9 view mode).
    static constexpr std::array<const char*, 10> FunctionGroup = {Return,
                                                                  Play,
                                                                  Stop,
                                                                  "RightMovePanel/Offset",
                                                                  "RightMovePanel/Speed",
                                                                  "RightMovePanel/Scroll",
                                                                  Mute,
                                                                  ABChange,
                                                                  AutoPlay,
                                                                  ChangeMode};
    // The player row template: the first child of the rows' root.
    static constexpr const char* RowTemplate = "PlayerDataRoot/Item";
    // Inside the power light.
    static constexpr const char* PowerLightImage = "Light";
    // The "on" picture of a two-state button (its second child) and the third state of the view
    // mode button.
    static constexpr const char* OnChild = "On";
    static constexpr const char* MixChild = "Mix";
    // Inside the touch markers' object.
    static constexpr const char* TouchTemp = "Temp";
    // Needs an engine::Image on the object itself, since the ring is drawn by setting its fill
    // amount; without one no ring appears.
    static constexpr const char* TouchHold = "Hold";
    // Inside a player row.
    static constexpr const char* RowHead = "Head";
    // Looked up afresh in each visible row at every refresh; a row lacking this object or its
    // engine::Text simply shows no score.
    static constexpr const char* RowScore = "Score";
    static constexpr const char* RowMiss = "Miss";
};

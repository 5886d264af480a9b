// What a play run calls of the notation logic beyond the logic operations. The notation logic
// implements it next to BaseGameLogic; a Staff slot whose logic does not is no notation logic.
#pragma once

class IStaffLogic {
public:
    virtual ~IStaffLogic() = default;
    // Shows the play pointer when on (and the run is not stopped).
    virtual void ChangeTimeLine(bool on) = 0;
    virtual void ResetAllBgColor() = 0;
    virtual void ClearPlayerHitInfo(int player) = 0;
    // Also resets the run's startBar to firstNoteExistBar and endBar to -1.
    virtual void ClearAllSelectBar() = 0;
    // What the in-game overlay calls: the previous and next page, and the player whose hits show.
    virtual void OnPageUp() {}
    virtual void OnPageDown() {}
    virtual void ChangePlayer(int /*player*/) {}
};

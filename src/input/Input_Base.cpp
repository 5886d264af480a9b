// The device base: its link to the input manager.
#include "input/Input_Base.h"

#include "input/InputManager.h"

Input_Base::~Input_Base() {
    if (InputManager* mgr = m_InputMgr.load()) mgr->UnregisterDevice(*this);
}

void Input_Base::Signal(const STInputEvent& evt) const {
    if (InputManager* mgr = m_InputMgr.load()) mgr->DeviceSignal(evt);
}

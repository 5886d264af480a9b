// Hooks of the application root, filled in by the areas that exist.
#include "ui/ProgramHooks.h"

#include "core/AppManager.h"
#include "input/InputManager.h"
#include "input/Input_Desktop_Midi.h"

namespace ui {

void ProgramHooks::AttachManagers() {
    auto* root = AppManager::Instance();
    if (!root) return;
    auto& input = root->gameObject().AddComponent<InputManager>();
    // On a desktop a USB drum kit arrives through the system's MIDI ports.
    input.AddDevice<Input_Desktop_Midi>();
}

void ProgramHooks::InputInit() {
    if (auto* input = InputManager::Instance()) input->Init();
}

void ProgramHooks::InputDispose() { InputManager::Dispose(); }

}  // namespace ui

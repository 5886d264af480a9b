// Hooks of the application root, filled in by the areas that exist.
#include "ui/ProgramHooks.h"

#include "core/AppManager.h"
#include "input/InputManager.h"
#include "input/Input_Desktop_Midi.h"
#include "sound/FmodMusicManager.h"
#include "ui/Splash.h"

namespace ui {

void ProgramHooks::CreateSoundFront() {
    // On the start screen's object, which lives across scene loads.
    if (auto* splash = Splash::Instance()) splash->gameObject().AddComponent<FmodMusicManager>();
}

void ProgramHooks::DisposeSoundFront() { FmodMusicManager::Dispose(); }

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

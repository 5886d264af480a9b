// The base of every input device component: its link to the input manager that receives its
// events, the platform messages it takes, and its part in the quit.
#pragma once

#include <atomic>

#include "core/PlatformInterface.h"
#include "core/STInputEvent.h"
#include "engine/GameObject.h"

class InputManager;

class Input_Base : public engine::Component {
public:
    // Leaves the manager's device list (and its platform messages) when it goes first.
    ~Input_Base() override;

    // Receiver of the events; set when the input manager registers the device (after its Awake,
    // so a device signals from Start on).
    std::atomic<InputManager*> m_InputMgr{nullptr};

    // The platform messages this device handles, by method name. They are addressed to the input
    // manager's object and reach the device through the manager; read once, at registration.
    virtual PlatformInterface::MessageMethods Messages() { return {}; }

    // At quit (InputManager::Dispose) and when the manager goes away: a device that calls from a
    // thread of its own stops that thread here. May be called more than once.
    virtual void Dispose() {}

protected:
    // Hands a built event to the manager on the calling thread; nothing when there is none.
    void Signal(const STInputEvent& evt) const;
};

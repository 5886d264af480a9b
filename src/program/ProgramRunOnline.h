// The program's answer to what a play run calls of the online side: the results report goes to the
// game-server client. The versus client does not exist yet; its calls keep their defaults.
#pragma once

#include "game/IRunOnline.h"

namespace program {

class ProgramRunOnline : public IRunOnline {
public:
    void Settlement(const SettlementPayload& payload) override;
};

}  // namespace program

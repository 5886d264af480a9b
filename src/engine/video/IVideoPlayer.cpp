// Names of the player's states, for logs and test traces.
#include "engine/video/IVideoPlayer.h"

namespace engine {

const char* VideoStateName(EVideoState state) {
    switch (state) {
        case EVideoState::Idle:
            return "Idle";
        case EVideoState::Preparing:
            return "Preparing";
        case EVideoState::Prepared:
            return "Prepared";
        case EVideoState::Playing:
            return "Playing";
        case EVideoState::Paused:
            return "Paused";
        case EVideoState::Ended:
            return "Ended";
        case EVideoState::Error:
            return "Error";
    }
    return "?";
}

}  // namespace engine

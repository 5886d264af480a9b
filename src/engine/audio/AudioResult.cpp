// Names of the sound layer's result codes.
#include "engine/audio/AudioResult.h"

namespace engine {

// Turns a result code into its enumerator's spelling, returned as a string literal that needs no
// freeing and stays valid throughout the program.
const char* ResultName(AudioResult result) {
    // There is no default label, so a compiler that checks switches can report an enumerator added
    // without a case.
    switch (result) {
        case AudioResult::OK:
            return "OK";
        case AudioResult::ERR_FILE_NOTFOUND:
            return "ERR_FILE_NOTFOUND";
        case AudioResult::ERR_FILE_BAD:
            return "ERR_FILE_BAD";
        case AudioResult::ERR_FORMAT:
            return "ERR_FORMAT";
        case AudioResult::ERR_MEMORY:
            return "ERR_MEMORY";
        case AudioResult::ERR_INVALID_HANDLE:
            return "ERR_INVALID_HANDLE";
        case AudioResult::ERR_INVALID_PARAM:
            return "ERR_INVALID_PARAM";
        case AudioResult::ERR_INVALID_POSITION:
            return "ERR_INVALID_POSITION";
        case AudioResult::ERR_CHANNEL_ALLOC:
            return "ERR_CHANNEL_ALLOC";
        case AudioResult::ERR_INITIALIZED:
            return "ERR_INITIALIZED";
        case AudioResult::ERR_UNINITIALIZED:
            return "ERR_UNINITIALIZED";
    }
    // Reached only by a value that matches no enumerator.
    return "ERR_UNKNOWN";
}

}  // namespace engine

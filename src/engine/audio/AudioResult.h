// Result codes of the sound layer. Callers show the names to players ("ERR_FILE_NOTFOUND"), so the
// names follow the usual sound-library wording.
#pragma once

namespace engine {

enum class AudioResult {
    OK,
    ERR_FILE_NOTFOUND,     // no file at that path
    ERR_FILE_BAD,          // the file could not be read, or its data is broken
    ERR_FORMAT,            // not a sound format we can decode
    ERR_MEMORY,            // too large to hold
    ERR_INVALID_HANDLE,    // a stopped, stolen or released channel, sound or group
    ERR_INVALID_PARAM,     // a value out of range
    ERR_INVALID_POSITION,  // a position beyond the end of the sound
    ERR_CHANNEL_ALLOC,     // every channel is busy with more important sounds
    ERR_INITIALIZED,       // the system was already set up
    ERR_UNINITIALIZED,     // the system is not set up, or was released
};

const char* ResultName(AudioResult result);

}  // namespace engine

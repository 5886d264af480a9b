// The MIDI writer under the name the tests use.
#pragma once

#include "engine/midi/MidiWriter.h"

namespace testsupport {
using engine::MidiWriter;
namespace midibytes = engine::midibytes;
}  // namespace testsupport

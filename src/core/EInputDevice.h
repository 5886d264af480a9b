// Kinds of input device.
#pragma once

enum class EInputDevice : int { Keyboard = 0, MidiIn = 1, JoyPad = 2, Mouse = 3, Unknown = 4 };

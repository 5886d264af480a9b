// The BLE-MIDI state machine: time-stamp bytes, running status, system messages, skipped system
// exclusive data, and the controller bookkeeping for registered and non-registered parameters.
#include "input/BleMidiParser.h"

#include <utility>

BleMidiParser::BleMidiParser(std::string sender) : sender(std::move(sender)) {}

void BleMidiParser::setMidiInputEventListener(std::shared_ptr<OnMidiInputEventListener> listener) {
    midiInputEventListener = std::move(listener);
}

void BleMidiParser::Parse(std::span<const std::uint8_t> data) {
    if (data.size() < 2) return;
    const int header = data[0];
    for (std::size_t i = 1; i < data.size(); ++i) parseMidiEvent(header, data[i]);
    // An unfinished message is dropped with its packet; a system exclusive message goes on in the next
    // packet (its continuation is a header followed by data bytes), or its data would read as notes.
    if (midiState == MIDI_STATE_SIGNAL_SYSEX || midiState == MIDI_STATE_SIGNAL_SYSEX_TIMESTAMP ||
        midiState == MIDI_STATE_SIGNAL_SYSEX_F7) {
        midiState = MIDI_STATE_SIGNAL_SYSEX;
    } else {
        midiState = MIDI_STATE_TIMESTAMP;
    }
}

void BleMidiParser::parseMidiEvent(int header, std::uint8_t b) {
    switch (midiState) {
        case MIDI_STATE_TIMESTAMP:
            HandleTimestamp(header, b);
            return;
        case MIDI_STATE_WAIT:
            HandleWait(b);
            return;
        case MIDI_STATE_SIGNAL_SYSEX:
            // The data bytes are below 0x80, so this is a time stamp, 0xF7 included.
            if (b >= 0x80) {
                timestamp = ((header & 0x3F) << 7) | (b & 0x7F);
                midiState = b == 0xF7 ? MIDI_STATE_SIGNAL_SYSEX_F7 : MIDI_STATE_SIGNAL_SYSEX_TIMESTAMP;
            }
            return;
        case MIDI_STATE_SIGNAL_SYSEX_TIMESTAMP:
            HandleSysex(b);
            return;
        case MIDI_STATE_SIGNAL_SYSEX_F7:
            HandleSysexF7(b);
            return;
        case MIDI_STATE_SIGNAL_SYSEX_F7_STATUS:
            HandleSysexF7Status(header, b);
            return;
        case MIDI_STATE_SIGNAL_TIMESTAMP_IN_MESSAGE:
            HandleTimestampInMessage(b);
            return;
        default:
            break;
    }
    // In the middle of a message a byte of 0x80 or more is a time stamp: of a real-time message that
    // BLE-MIDI lets in between the bytes of another, or of the next message, in which case the
    // unfinished one is abandoned rather than given a note or value above 127.
    if (b >= 0x80) {
        interruptedState = midiState;
        interruptedTimestamp = timestamp;
        timestamp = ((header & 0x3F) << 7) | (b & 0x7F);
        midiState = MIDI_STATE_SIGNAL_TIMESTAMP_IN_MESSAGE;
        return;
    }
    switch (midiState) {
        case MIDI_STATE_SIGNAL_2BYTES_2:
            HandleTwoBytes(b);
            break;
        case MIDI_STATE_SIGNAL_3BYTES_2:
            HandleThreeBytesSecond(b);
            break;
        case MIDI_STATE_SIGNAL_3BYTES_3:
            HandleThreeBytesThird(b);
            break;
        default:
            midiState = MIDI_STATE_TIMESTAMP;
            break;
    }
}

void BleMidiParser::HandleTimestamp(int header, std::uint8_t b) {
    if (b < 0x80) {
        // Running status without a time stamp.
        midiState = MIDI_STATE_WAIT;
        HandleWait(b);
        return;
    }
    timestamp = ((header & 0x3F) << 7) | (b & 0x7F);
    midiState = MIDI_STATE_WAIT;
}

void BleMidiParser::HandleTimestampInMessage(std::uint8_t b) {
    if (b >= 0xF8) {
        DeliverRealTime(b);
        midiState = interruptedState;
        timestamp = interruptedTimestamp;
        return;
    }
    // The time stamp was the next message's: the interrupted one is dropped.
    midiState = MIDI_STATE_WAIT;
    HandleWait(b);
}

void BleMidiParser::DeliverRealTime(std::uint8_t b) {
    const auto& l = midiInputEventListener;
    if (!l) return;
    switch (b) {
        case 0xF8:
            l->onMidiTimingClock(sender);
            break;
        case 0xFA:
            l->onMidiStart(sender);
            break;
        case 0xFB:
            l->onMidiContinue(sender);
            break;
        case 0xFC:
            l->onMidiStop(sender);
            break;
        case 0xFE:
            l->onMidiActiveSensing(sender);
            break;
        case 0xFF:
            l->onMidiReset(sender);
            break;
        default:
            break;  // 0xF9, 0xFD: undefined
    }
}

void BleMidiParser::HandleSysex(std::uint8_t b) {
    if (b == 0xF7) {
        midiState = MIDI_STATE_TIMESTAMP;
    } else if (b >= 0xF8) {
        // A real-time byte interleaved with the system exclusive data; skipped like the data.
        midiState = MIDI_STATE_SIGNAL_SYSEX;
    } else if (b >= 0x80) {
        // A status byte ends an unterminated system exclusive message and starts the next message.
        midiState = MIDI_STATE_WAIT;
        HandleWait(b);
    } else {
        midiState = MIDI_STATE_SIGNAL_SYSEX;
    }
}

void BleMidiParser::HandleSysexF7(std::uint8_t b) {
    if (b >= 0x80 && b < 0xF7) {
        sysexF7Follower = b;
        midiState = MIDI_STATE_SIGNAL_SYSEX_F7_STATUS;
        return;
    }
    // The end byte after its time stamp, a real-time byte, or data going on: as after any time stamp.
    HandleSysex(b);
}

void BleMidiParser::HandleSysexF7Status(int header, std::uint8_t b) {
    const std::uint8_t status = sysexF7Follower;
    midiState = MIDI_STATE_WAIT;
    if (b >= 0x80) {
        // 0xF7 ended the message without a time stamp; the status byte was the next one's time stamp.
        timestamp = ((header & 0x3F) << 7) | (status & 0x7F);
        HandleWait(b);
        return;
    }
    // 0xF7 was a time stamp and the status byte cut the system exclusive message off.
    HandleWait(status);
    parseMidiEvent(header, b);
}

void BleMidiParser::HandleWait(std::uint8_t b) {
    const auto& l = midiInputEventListener;
    if (b < 0x80) {
        if ((midiEventKind & 0xF0) != 0xF0) {
            midiEventNote = b;
            midiState = MIDI_STATE_SIGNAL_3BYTES_3;
        }
        return;
    }
    if (b <= 0xBF || (b >= 0xE0 && b <= 0xEF) || b == 0xF2) {
        midiEventKind = b;
        midiState = MIDI_STATE_SIGNAL_3BYTES_2;
        return;
    }
    if (b <= 0xDF || b == 0xF1 || b == 0xF3) {
        midiEventKind = b;
        midiState = MIDI_STATE_SIGNAL_2BYTES_2;
        return;
    }
    switch (b) {
        case 0xF0:
            midiState = MIDI_STATE_SIGNAL_SYSEX;
            return;
        case 0xF6:
            if (l) l->onMidiTuneRequest(sender);
            break;
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF:
            DeliverRealTime(b);
            break;
        default:
            // 0xF4, 0xF5, 0xF7, 0xF9, 0xFD: undefined here, skipped.
            return;
    }
    midiState = MIDI_STATE_TIMESTAMP;
}

void BleMidiParser::HandleTwoBytes(std::uint8_t b) {
    const auto& l = midiInputEventListener;
    const int ch = midiEventKind & 0x0F;
    if ((midiEventKind & 0xF0) == 0xC0) {
        midiEventNote = b;
        if (l) l->onMidiProgramChange(sender, ch, b);
    } else if ((midiEventKind & 0xF0) == 0xD0) {
        midiEventNote = b;
        if (l) l->onMidiChannelAftertouch(sender, ch, b);
    } else if (midiEventKind == 0xF1) {
        midiEventNote = b;
        if (l) l->onMidiTimeCodeQuarterFrame(sender, b);
    } else if (midiEventKind == 0xF3) {
        midiEventNote = b;
        if (l) l->onMidiSongSelect(sender, b);
    }
    midiState = MIDI_STATE_TIMESTAMP;
}

void BleMidiParser::HandleThreeBytesSecond(std::uint8_t b) {
    switch (midiEventKind & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
        case 0xF0:
            midiEventNote = b;
            midiState = MIDI_STATE_SIGNAL_3BYTES_3;
            break;
        default:
            midiState = MIDI_STATE_TIMESTAMP;
            break;
    }
}

void BleMidiParser::HandleThreeBytesThird(std::uint8_t b) {
    const auto& l = midiInputEventListener;
    const int ch = midiEventKind & 0x0F;
    const int note = midiEventNote;
    midiState = MIDI_STATE_TIMESTAMP;
    switch (midiEventKind & 0xF0) {
        case 0x80:
            midiEventVelocity = b;
            if (l) l->onMidiNoteOff(sender, ch, note, b);
            break;
        case 0x90:
            midiEventVelocity = b;
            if (b != 0) {
                if (l) l->onMidiNoteOn(sender, ch, note, b);
            } else if (l) {
                l->onMidiNoteOff(sender, ch, note, 0);
            }
            break;
        case 0xA0:
            midiEventVelocity = b;
            if (l) l->onMidiPolyphonicAftertouch(sender, ch, note, b);
            break;
        case 0xB0:
            midiEventVelocity = b;
            ControllerBookkeeping(note, b & 0x7F);
            if (l) l->onMidiControlChange(sender, ch, note, b);
            break;
        case 0xE0:
            midiEventVelocity = b;
            if (l) l->onMidiPitchWheel(sender, ch, (b & 0x7F) * 128 + (note & 0x7F));
            break;
        case 0xF0:
            midiEventVelocity = b;
            if (l) l->onMidiSongPositionPointer(sender, (b & 0x7F) * 128 + (note & 0x7F));
            break;
        default:
            // No kind yet, or a program change / channel pressure by running status: nothing.
            break;
    }
}

void BleMidiParser::ControllerBookkeeping(int controller, int value) {
    switch (controller) {
        case 98:
            nrpnFunctionLsb = value;
            rpnStatus = RPN_STATUS_NRPN;
            break;
        case 99:
            nrpnFunctionMsb = value;
            rpnStatus = RPN_STATUS_NRPN;
            break;
        case 100:
        case 101:
            (controller == 100 ? rpnFunctionLsb : rpnFunctionMsb) = value;
            rpnStatus = (rpnFunctionMsb == 127 && rpnFunctionLsb == 127) ? RPN_STATUS_NONE : RPN_STATUS_RPN;
            break;
        default:
            break;
    }
}

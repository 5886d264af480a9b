// Decoder of MIDI-over-Bluetooth-LE packets into MIDI messages, reported at once to a listener.
// Pure code on purpose: no engine headers, so the fuzz target builds it on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Receiver of the parser's messages: every operation does nothing unless overridden. Channels are 0..15,
// notes, velocities and values 0..127, pitch-wheel amounts and song positions 0..16383.
class OnMidiInputEventListener {
public:
    virtual ~OnMidiInputEventListener() = default;

    virtual void onMidiSystemExclusive(const std::string& /*sender*/,
                                       const std::vector<std::uint8_t>& /*data*/) {}
    virtual void onMidiNoteOff(const std::string& /*sender*/, int /*channel*/, int /*note*/,
                               int /*velocity*/) {}
    virtual void onMidiNoteOn(const std::string& /*sender*/, int /*channel*/, int /*note*/,
                              int /*velocity*/) {}
    virtual void onMidiPolyphonicAftertouch(const std::string& /*sender*/, int /*channel*/, int /*note*/,
                                            int /*pressure*/) {}
    virtual void onMidiControlChange(const std::string& /*sender*/, int /*channel*/, int /*function*/,
                                     int /*value*/) {}
    virtual void onMidiProgramChange(const std::string& /*sender*/, int /*channel*/, int /*program*/) {}
    virtual void onMidiChannelAftertouch(const std::string& /*sender*/, int /*channel*/, int /*pressure*/) {}
    virtual void onMidiPitchWheel(const std::string& /*sender*/, int /*channel*/, int /*amount*/) {}
    virtual void onMidiTimeCodeQuarterFrame(const std::string& /*sender*/, int /*timing*/) {}
    virtual void onMidiSongSelect(const std::string& /*sender*/, int /*song*/) {}
    virtual void onMidiSongPositionPointer(const std::string& /*sender*/, int /*position*/) {}
    virtual void onMidiTuneRequest(const std::string& /*sender*/) {}
    virtual void onMidiTimingClock(const std::string& /*sender*/) {}
    virtual void onMidiStart(const std::string& /*sender*/) {}
    virtual void onMidiContinue(const std::string& /*sender*/) {}
    virtual void onMidiStop(const std::string& /*sender*/) {}
    virtual void onMidiActiveSensing(const std::string& /*sender*/) {}
    virtual void onMidiReset(const std::string& /*sender*/) {}
    virtual void onRPNMessage(const std::string& /*sender*/, int /*channel*/, int /*function*/,
                              int /*value*/) {}
    virtual void onNRPNMessage(const std::string& /*sender*/, int /*channel*/, int /*function*/,
                               int /*value*/) {}
};

// A byte-wise state machine. The last status byte survives between packets (running status); a system
// exclusive message survives too, until its end byte or a new status byte, so its data never reads as
// notes. Not thread-safe: one thread feeds it.
class BleMidiParser {
public:
    static constexpr int RPN_STATUS_NONE = 0;
    static constexpr int RPN_STATUS_RPN = 1;
    static constexpr int RPN_STATUS_NRPN = 2;

    static constexpr int MIDI_STATE_TIMESTAMP = 0;
    static constexpr int MIDI_STATE_WAIT = 1;
    static constexpr int MIDI_STATE_SIGNAL_2BYTES_2 = 21;
    static constexpr int MIDI_STATE_SIGNAL_3BYTES_2 = 31;
    static constexpr int MIDI_STATE_SIGNAL_3BYTES_3 = 32;
    static constexpr int MIDI_STATE_SIGNAL_SYSEX = 41;
    // Inside a system exclusive message, after a byte of 0x80 or more (its time stamp): the next byte
    // says whether the message ends (0xF7), is interleaved with a real-time byte, or was cut off.
    static constexpr int MIDI_STATE_SIGNAL_SYSEX_TIMESTAMP = 42;
    // In the middle of a message, after a byte of 0x80 or more (a time stamp): a real-time byte next
    // is delivered and the message goes on; any other byte abandons the message.
    static constexpr int MIDI_STATE_SIGNAL_TIMESTAMP_IN_MESSAGE = 43;
    // Inside a system exclusive message, after 0xF7: the time stamp of the end byte or of a real-time
    // byte, or an end byte sent without its time stamp. The next byte says which.
    static constexpr int MIDI_STATE_SIGNAL_SYSEX_F7 = 44;
    // After 0xF7 and a status byte inside a system exclusive message: a data byte next makes the status
    // byte a message of its own (0xF7 was its time stamp); a byte of 0x80 or more makes 0xF7 the end
    // and the status byte the next message's time stamp.
    static constexpr int MIDI_STATE_SIGNAL_SYSEX_F7_STATUS = 45;

    explicit BleMidiParser(std::string sender);

    void setMidiInputEventListener(std::shared_ptr<OnMidiInputEventListener> listener);

    // One packet: a header byte, then time-stamped messages. Fewer than 2 bytes are ignored.
    void Parse(std::span<const std::uint8_t> data);
    void Parse(const std::vector<std::uint8_t>& data) { Parse(std::span<const std::uint8_t>(data)); }

    // One byte of the state machine; header is the packet's first byte.
    void parseMidiEvent(int header, std::uint8_t b);

    int Timestamp() const { return timestamp; }
    int RpnStatus() const { return rpnStatus; }

private:
    void HandleWait(std::uint8_t b);
    void HandleTimestampInMessage(std::uint8_t b);
    // 0xF8 to 0xFF: delivers the real-time messages the listener knows, skips the undefined ones.
    void DeliverRealTime(std::uint8_t b);
    void HandleSysex(std::uint8_t b);
    void HandleSysexF7(std::uint8_t b);
    void HandleSysexF7Status(int header, std::uint8_t b);
    void HandleTimestamp(int header, std::uint8_t b);
    void HandleTwoBytes(std::uint8_t b);
    void HandleThreeBytesSecond(std::uint8_t b);
    void HandleThreeBytesThird(std::uint8_t b);
    void ControllerBookkeeping(int controller, int value);

    int midiEventKind = 0;
    int midiEventNote = 0;
    int midiEventVelocity = 0;
    int rpnStatus = RPN_STATUS_NONE;
    int rpnFunctionMsb = 127;
    int rpnFunctionLsb = 127;
    int nrpnFunctionMsb = 127;
    int nrpnFunctionLsb = 127;
    int midiState = MIDI_STATE_TIMESTAMP;
    int timestamp = 0;
    // The message a time stamp interrupted: its state and its own time stamp.
    int interruptedState = MIDI_STATE_TIMESTAMP;
    int interruptedTimestamp = 0;
    // The status byte read after 0xF7 inside a system exclusive message, until the next byte.
    std::uint8_t sysexF7Follower = 0;
    std::shared_ptr<OnMidiInputEventListener> midiInputEventListener;
    std::string sender;
};

// The notation pass: two walks over the sorted chip list, the first for bar lines, grace notes and
// stems, the second for numbers, note values, rests, brackets, clicks and beat lines.
#include "charts/StaffParser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "charts/ChartMath.h"
#include "charts/EnumConverter.h"

using Kessaro::CChip;
using Kessaro::ChipList;
using Kessaro::EChannel;
using Kessaro::EDuration;
using Kessaro::TruncToInt32;

namespace {

// Turns a chart's chips into notation on a grid where a bar is 13440 ticks whatever its length;
// multiplying by the bar length factor gives the standard ticks from which note values are chosen.
// Parser sorts first, because both walks move cursors forward only. The first walk marks grace
// notes, which the second then leaves out of its voice groups. The second gathers chips of one
// position per voice and sets their length once the next position or the beat's end is known,
// filling leftover space with rests. Dynamics come last, through the position map.
constexpr int kBarLineNumber = 1295;
// The bars past the last chip's bar that still get a bar line.
constexpr int64_t kTrailingBars = 3;
constexpr int kMaxBeatLines = 100;

// Bar lengths the notation follows. Outside them a beat would be shorter than a tick or longer than
// an int, and the walks would never end or flood the list; the timing still uses the chart's value.
constexpr double kMinBarLength = 1.0 / 4096.0;
constexpr double kMaxBarLength = 8.0;  // 32 beats: longer bars would flood the list with rests

// Must stay in descending order, since both length rules return the first entry that fits.
constexpr int kBaseLens[] = {StaffParser::QUARTER_TICK, StaffParser::EIGHTH_TICK, StaffParser::SIXTEENTH_TICK,
                             StaffParser::THIRTY_SECOND_TICK};

bool IsUpperVoice(const CChip& chip) { return chip.IsDrumsSoprano() || chip.Channel == EChannel::LinkLineS; }

bool IsLowerVoice(const CChip& chip) { return chip.IsDrumsBasso() || chip.Channel == EChannel::LinkLineB; }

// The soft or heavy value a dynamics mark gives the chip, 0 when it leaves the chip alone.
int DynamicsFor(int mark, const CChip& chip) {
    const EChannel c = chip.Channel;
    const bool isMark = c == EChannel::SoftHeavySound;
    bool applies = false;
    // Marks 1 and 2 reach every chip; 5 to 12 form pairs for one drum family each, odd giving 1
    // and even 2. Mark 7 sets a Snare chip to 1, mark 8 sets it to 2, and neither touches a
    // FloorTom.
    switch (mark) {
        case 1:
        case 2:
            return mark;
        case 5:
        case 6:
            applies = isMark || c == EChannel::HiHatClose || c == EChannel::HiHatOpen;
            break;
        case 7:
        case 8:
            applies = isMark || c == EChannel::SnareStick || c == EChannel::Snare;
            break;
        case 9:
        case 10:
            applies = isMark || c == EChannel::FloorTomStick || c == EChannel::FloorTom;
            break;
        case 11:
        case 12:
            applies = isMark || c == EChannel::Cymbal || c == EChannel::RideCymbal;
            break;
        default:
            return 0;
    }
    if (!applies) return 0;
    return mark % 2 == 1 ? 1 : 2;
}

}  // namespace

EDuration StaffParser::TickToDuration(int tick, int baseDuration) {
    const float product = static_cast<float>(static_cast<int64_t>(tick) * baseDuration);
    switch (TruncToInt32(static_cast<double>(product) * 0.125)) {
        case THIRTY_SECOND_TICK:
            return EDuration::ThirtySecond;
        case SIXTEENTH_TICK:
            return EDuration::Sixteenth;
        case EIGHTH_TICK:
            return EDuration::Eighth;
        case QUARTER_TICK:
            return EDuration::Quarter;
        case HALF_TICK:
            return EDuration::Half;
        case WHOLE_TICK:
            return EDuration::Whole;
        default:
            return EDuration::GraceNote;
    }
}

// Tuplet lengths are not standard ones, so ranges replace the exact match: a third of a quarter is
// 3360 / 3 = 1120, which lies between 840 and 1680 and gives Eighth. Each bound belongs to the
// longer value, so exactly 1680 already gives Quarter.
EDuration StaffParser::TickToDurationLink(int tick, int baseDuration) {
    const float product = static_cast<float>(static_cast<int64_t>(tick) * baseDuration);
    const int x = TruncToInt32(static_cast<double>(product) * 0.125);
    if (x == 0) return EDuration::Unknown;
    if (x < SIXTEENTH_TICK) return EDuration::Sixteenth;
    if (x < EIGHTH_TICK) return EDuration::Eighth;
    if (x < QUARTER_TICK) return EDuration::Quarter;
    if (x <= HALF_TICK - 1) return EDuration::Half;
    if (x < WHOLE_TICK) return EDuration::Whole;
    return EDuration::GraceNote;
}

int StaffParser::GetBaseLen(int chipSize) {
    for (const int len : kBaseLens) {
        if (len <= chipSize) return len;
    }
    return 0;
}

// Serves the space up to a beat's end: 2520 is no multiple of 3360 or 1680 but is one of 840, so
// the note becomes a sixteenth and 1680 is left for a rest. A space of 0 yields 3360.
int StaffParser::GetChipLenFromLeftSpace(int right_space) {
    for (const int len : kBaseLens) {
        if (right_space % len == 0) return len;
    }
    return 0;
}

bool StaffParser::IsLinkChip(const std::vector<CChip*>& temp) {
    return !temp.empty() && (temp.back()->LinkFlag != 0 || temp.front()->IsLinkChipFlag());
}

void StaffParser::Parser(ChipList& listChip, Kessaro::ChipPositionMap* listChipOfPosition) {
    linkTickS = 0;
    linkTickB = 0;
    if (listChip.empty()) return;

    Kessaro::SortChips(listChip);
    const int64_t last = listChip.back()->noteOnPos;
    const int64_t lastBarStart = last - last % BASE_TICK;

    m_RestSopranoPositions.clear();
    for (const auto& chip : listChip) {
        if (chip->Channel == EChannel::RestSoprano) m_RestSopranoPositions.insert(chip->noteOnPos);
    }

    // The walks cover the chart's own chips; what they append is never walked.
    const size_t count = listChip.size();
    // The list owns its chips through unique_ptr, so the raw pointers and references the walks
    // hold stay valid while appending makes the list grow.
    AddBarLinesGraceNotesAndStems(listChip, count, lastBarStart);
    if (lastBarStart + BASE_TICK > 0) AddNotation(listChip, count, lastBarStart);

    // The walks append out of order, so the list is sorted again before the map is filled. A
    // dynamics mark acts on itself and on the chips after it at its position, and that order comes
    // from this sort.
    Kessaro::SortChips(listChip);
    if (listChipOfPosition == nullptr) return;
    for (const auto& chip : listChip) (*listChipOfPosition)[chip->noteOnPos].push_back(chip.get());
    ApplyDynamics(*listChipOfPosition);
}

void StaffParser::AddBarLinesGraceNotesAndStems(ChipList& listChip, size_t count, int64_t lastBarStart) {
    const int64_t lastBarLine =
        std::min<int64_t>(lastBarStart + kTrailingBars * BASE_TICK, std::numeric_limits<int32_t>::max());
    size_t index = 0;
    CChip* stemMark = nullptr;
    Group grace;
    for (int64_t bar = 0; bar * BASE_TICK <= lastBarLine; ++bar) {
        Append(listChip, bar * BASE_TICK, kBarLineNumber, EChannel::BarLine, static_cast<int>(bar));
        grace.clear();
        const int64_t barEnd = (bar + 1) * BASE_TICK;
        for (; index < count && listChip[index]->noteOnPos < barEnd; ++index) {
            CChip& chip = *listChip[index];
            if (!chip.IsDrumsVisableChip()) {
                if (chip.Channel == EChannel::StemDir) stemMark = &chip;
                continue;
            }
            // The 210-tick window is measured from the group's first chip. Hits on one pad at 0,
            // 200 and 400 give one grace note, at 200: the hit at 400 is past the window and opens
            // a new group. Clearing the group at each bar keeps grace notes from reaching across a
            // bar line.
            if (!grace.empty() && chip.noteOnPos > grace.front()->noteOnPos) {
                if (chip.noteOnPos - grace.front()->noteOnPos > GRACE_NOTE_TICK) {
                    grace.clear();
                } else {
                    const auto pad = EnumConverter::EPadFromChannel(chip.Channel);
                    const bool samePad = std::any_of(grace.begin(), grace.end(), [pad](const CChip* g) {
                        return EnumConverter::EPadFromChannel(g->Channel) == pad;
                    });
                    if (samePad) {
                        chip.Duration = EDuration::GraceNote;
                        continue;
                    }
                }
            }
            grace.push_back(&chip);
            // The default direction follows the voice. A StemDir chip overrides it for the drum
            // chips that come after it at the same position, and is dropped once a later position
            // is reached.
            chip.StemDir = chip.IsDrumsBasso() ? 2 : 1;
            if (stemMark != nullptr) {
                if (stemMark->noteOnPos == chip.noteOnPos) {
                    chip.StemDir = stemMark->Number;
                } else if (stemMark->noteOnPos < chip.noteOnPos) {
                    stemMark = nullptr;
                }
            }
        }
    }
}

void StaffParser::ApplyBarLength(const CChip& chip) {
    const double factor = chip.RealBarLength;
    // A factor that is no positive number cannot be drawn; the previous one stays.
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    m_BarLength = static_cast<float>(std::clamp(factor, kMinBarLength, kMaxBarLength));
}

void StaffParser::AddNotation(ChipList& listChip, size_t count, int64_t lastBarStart) {
    m_BaseBeat = 8;
    m_BarLength = 1.0f;
    Group upper;
    Group lower;
    Group beat;
    size_t sIndex = 0;
    size_t nIndex = 0;
    for (int64_t bar = 0; bar * BASE_TICK <= lastBarStart; ++bar) {
        const int64_t barStart = bar * BASE_TICK;
        m_BarNumber = static_cast<int>(bar);
        // Base beat and bar length changes are taken up only at a bar start, so one placed inside
        // a bar waits for the next bar.
        for (; sIndex < count && listChip[sIndex]->noteOnPos <= barStart; ++sIndex) {
            const CChip& chip = *listChip[sIndex];
            if (chip.Channel == EChannel::BaseBeat) m_BaseBeat = chip.Number;
            if (chip.Channel == EChannel::BarLength) ApplyBarLength(chip);
        }
        // One beat is a quarter note in standard ticks: a bar length of 0.75 gives 13440 / 3 =
        // 4480 raw ticks, and 4480 * 0.75 = 3360.
        const int beatLen =
            TruncToInt32(static_cast<double>(static_cast<float>(BASE_TICK) / (m_BarLength * 4.0f)));
        int64_t lastRest = barStart;
        bool upperBracket = false;
        bool lowerBracket = false;

        for (int64_t t = barStart; t < barStart + BASE_TICK;) {
            const int64_t e = t + beatLen;
            for (; nIndex < count && listChip[nIndex]->noteOnPos < e; ++nIndex) {
                CChip& chip = *listChip[nIndex];
                const int64_t pos = chip.noteOnPos;
                if (chip.Channel != EChannel::BarLine) {
                    chip.BarNumber = m_BarNumber;
                    chip.BeatNumber = TruncToInt32(static_cast<double>(pos - barStart) / beatLen);
                }
                const bool isBracket = chip.IsLinkChipFlag();
                if (isBracket) {
                    bool& flag = chip.Channel == EChannel::LinkLineS ? upperBracket : lowerBracket;
                    flag = chip.Number == 1;
                }
                if (!(chip.IsDrumsVisableChip() || isBracket) || chip.Duration == EDuration::GraceNote)
                    continue;

                // A beat whose first chip comes late opens with an upper-voice rest. Moving
                // lastRest to pos keeps the lower-voice branch below from filling the same gap
                // again. Inside a bracket the gap belongs to the tuplet and gets no rest here.
                if (beat.empty() && !IsLinkChip(upper) && !IsLinkChip(lower) && pos > barStart) {
                    FillRest(listChip, t, pos, EChannel::RestSoprano);
                    lastRest = pos;
                }
                beat.push_back(&chip);
                if (IsUpperVoice(chip)) {
                    if (!upper.empty() && upper.front()->noteOnPos != pos) {
                        FillChip(listChip, upper, pos, EChannel::RestSoprano);
                        upper.clear();
                    }
                    upper.push_back(&chip);
                } else if (IsLowerVoice(chip)) {
                    if (!lower.empty() && lower.front()->noteOnPos != pos) {
                        FillChip(listChip, lower, pos, EChannel::RestBasso);
                        lower.clear();
                        lastRest = pos;
                    }
                    lower.push_back(&chip);
                    if (!isBracket && pos > lastRest) {
                        FillRest(listChip, t, pos, EChannel::RestBasso);
                        lastRest = pos;
                    }
                }
            }

            if (!beat.empty()) {
                // An open bracket carries its group over into the next beat, since a tuplet may
                // cross beats; otherwise the group is closed here and its notes reach no further
                // than e.
                if (!upperBracket) {
                    FillSpaceAtEndOfBeat(listChip, upper, e, EChannel::RestSoprano);
                    upper.clear();
                }
                if (!lowerBracket) {
                    FillSpaceAtEndOfBeat(listChip, lower, e, EChannel::RestBasso);
                    lower.clear();
                    lastRest = e;
                }
            } else {
                FillRest(listChip, t, e, EChannel::RestSoprano);
            }
            beat.clear();
            t = e;
        }

        Append(listChip, barStart, 1, EChannel::Click, m_BarNumber);
        for (int k = 0; k < kMaxBeatLines; ++k) {
            // Computed from k rather than by adding beatLen, so truncation does not build up: at a
            // bar length of 1.1 the third beat line falls at 9163, not at 3 * 3054 = 9162.
            const int q = TruncToInt32(k * 13440.0 / (static_cast<double>(m_BarLength) * 4.0));
            if (q > BASE_TICK - 1) break;
            if (q % BASE_TICK == 0) continue;
            Append(listChip, barStart + q, kBarLineNumber, EChannel::BeatLine, 0);
            Append(listChip, barStart + q, 2, EChannel::Click, m_BarNumber);
        }
    }
}

void StaffParser::FillRest(ChipList& listChip, int64_t startPos, int64_t endPos, EChannel channel) {
    const double f = m_BarLength;
    // Covers the gap greedily, longest rest first. At bar length 1 and base 8, a gap of 2940
    // becomes an eighth rest of 1680 and then, for the 1260 left, a dotted sixteenth of 840 + 420.
    // Filling stops, for either voice, at a position that already holds an upper-voice rest, and
    // less than 420 stays undrawn.
    while (startPos < endPos && !m_RestSopranoPositions.contains(startPos)) {
        const int len = TruncToInt32(static_cast<double>(endPos - startPos) * f);
        if (len < THIRTY_SECOND_TICK) return;
        const int unit = GetBaseLen(len);
        CChip* rest = Append(listChip, startPos, 1, channel, m_BarNumber);
        if (rest == nullptr) return;
        // Tested in raw ticks: a gap of a full bar gets a whole rest whatever the bar length, as
        // in an empty bar of length 0.25, where len is only 3360.
        if (endPos - startPos == WHOLE_TICK) {
            rest->Duration = EDuration::Whole;
            return;
        }
        rest->Duration = TickToDuration(unit, m_BaseBeat);
        const int r = len - unit;
        if (r <= 0) return;
        if (r == GetBaseLen(r) && unit == 2 * r) {
            rest->IsDotted = true;
            return;
        }
        // The bar-length range keeps this step at 6 ticks or more, so the loop always ends.
        startPos += TruncToInt32(unit / f);
    }
}

void StaffParser::FillLinkRest(ChipList& listChip, int64_t startPos, int64_t endPos, EChannel channel,
                               int linkFlag) {
    if (startPos >= endPos) return;
    const int len = TruncToInt32(static_cast<double>(endPos - startPos) * m_BarLength);
    if (len < THIRTY_SECOND_TICK) return;
    // One rest takes the entire gap, because a tuplet length such as 1120 does not split into
    // standard values.
    CChip* rest = Append(listChip, startPos, 1, channel, m_BarNumber);
    if (rest == nullptr) return;
    rest->LinkFlag = linkFlag;
    rest->Duration = TickToDurationLink(len, m_BaseBeat);
}

void StaffParser::FillChip(ChipList& listChip, const Group& chipList, int64_t endPos, EChannel channel) {
    FillGroup(listChip, chipList, endPos, channel, &GetBaseLen);
}

void StaffParser::FillSpaceAtEndOfBeat(ChipList& listChip, const Group& chipList, int64_t endPos,
                                       EChannel channel) {
    FillGroup(listChip, chipList, endPos, channel, &GetChipLenFromLeftSpace);
}

void StaffParser::FillGroup(ChipList& listChip, const Group& chipList, int64_t endPos, EChannel channel,
                            LenRule lenRule) {
    const double f = m_BarLength;
    const CChip* bracket = nullptr;
    for (CChip* c : chipList) {
        const int len = TruncToInt32(static_cast<double>(endPos - c->noteOnPos) * f);
        if (chipList.size() == 1 && c->Channel == EChannel::LinkLineS) {
            FillLinkRest(listChip, c->noteOnPos, endPos, EChannel::RestSoprano, c->Number);
        } else if (chipList.size() == 1 && c->Channel == EChannel::LinkLineB) {
            FillLinkRest(listChip, c->noteOnPos, endPos, EChannel::RestBasso, c->Number);
        }
        // The bracket governs only the chips from itself onwards in the group, so it has to
        // precede the notes it covers.
        if (c->IsLinkChipFlag()) bracket = c;

        if (bracket != nullptr) {
            int64_t& linkTick = bracket->Channel == EChannel::LinkLineS ? linkTickS : linkTickB;
            c->LinkFlag = bracket->Number;
            // A group with bracket number 2 reuses the length stored by an earlier group of its
            // voice, since its own distance to endPos may include space beyond the tuplet. If 1120
            // was stored, it becomes Eighth however far endPos lies.
            if (bracket->Number == 2) {
                c->Duration = TickToDurationLink(TruncToInt32(static_cast<double>(linkTick) * f), m_BaseBeat);
            } else {
                c->Duration = TickToDurationLink(len, m_BaseBeat);
                linkTick = endPos - c->noteOnPos;
            }
            continue;
        }

        const int unit = lenRule(len);
        c->Duration = TickToDuration(unit, m_BaseBeat);
        // A dot needs a remainder of exactly half the unit: GetBaseLen splits 2520 into 1680 +
        // 840, a dotted eighth. Under GetChipLenFromLeftSpace the remainder is a multiple of the
        // unit, so that rule leaves a rest instead of a dot.
        const int r = len - unit;
        if (r <= 0) {
            c->IsDotted = false;
        } else if (r == lenRule(r) && unit == 2 * r) {
            c->IsDotted = true;
        } else {
            c->IsDotted = false;
            FillRest(listChip, c->noteOnPos + TruncToInt32(unit / f), endPos, channel);
        }
    }
}

CChip* StaffParser::Append(ChipList& listChip, int64_t pos, int number, EChannel channel, int barNumber) {
    if (pos < std::numeric_limits<int32_t>::min() || pos > std::numeric_limits<int32_t>::max())
        return nullptr;
    listChip.push_back(std::make_unique<CChip>(static_cast<int>(pos), number, channel));
    listChip.back()->BarNumber = barNumber;
    if (channel == EChannel::RestSoprano) m_RestSopranoPositions.insert(pos);
    return listChip.back().get();
}

void StaffParser::ApplyDynamics(Kessaro::ChipPositionMap& listChipOfPosition) {
    for (auto& [pos, chips] : listChipOfPosition) {
        int mark = 0;
        for (CChip* chip : chips) {
            if (chip->Channel == EChannel::SoftHeavySound) mark = chip->Number;
            const int value = DynamicsFor(mark, *chip);
            if (value != 0) chip->SoftOrHeavy = value;
        }
    }
}

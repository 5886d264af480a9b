// One value per pad, as 26 named fields (HH to Capture) that are also read and written by pad
// number; the container of the pad mapping.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/EPad.h"

template <class T>
struct STPadValue {
    T HH{}, SD{}, BD{}, HT{}, LT{}, CY{}, FT{}, HHO{}, RD{}, LC{}, HP{};
    T GtR{}, GtG{}, GtB{}, GtPick{}, GtWail{}, GtCancel{}, GtDecide{};
    T BsR{}, BsG{}, BsB{}, BsPick{}, BsWail{}, BsCancel{}, BsDecide{};
    T Capture{};

    static constexpr int Count = 26;

    // Field names in pad-number order (the keys of the settings file).
    static constexpr std::array<std::string_view, Count> Names = {
        "HH",  "SD",  "BD",  "HT",     "LT",     "CY",       "FT",       "HHO",      "RD",
        "LC",  "HP",  "GtR", "GtG",    "GtB",    "GtPick",   "GtWail",   "GtCancel", "GtDecide",
        "BsR", "BsG", "BsB", "BsPick", "BsWail", "BsCancel", "BsDecide", "Capture"};

    // Any pad number outside 0..25 (Unknown among them) throws std::out_of_range.
    T& operator[](int pad) { return this->*Field(pad); }
    const T& operator[](int pad) const { return this->*Field(pad); }
    T& operator[](EPad pad) { return (*this)[static_cast<int>(pad)]; }
    const T& operator[](EPad pad) const { return (*this)[static_cast<int>(pad)]; }

    // The pad number of a field name, or -1.
    static int IndexOf(std::string_view name) {
        for (int i = 0; i < Count; ++i) {
            if (Names[i] == name) return i;
        }
        return -1;
    }

private:
    static T STPadValue::*Field(int pad) {
        static constexpr std::array<T STPadValue::*, Count> fields = {
            &STPadValue::HH,       &STPadValue::SD,       &STPadValue::BD,     &STPadValue::HT,
            &STPadValue::LT,       &STPadValue::CY,       &STPadValue::FT,     &STPadValue::HHO,
            &STPadValue::RD,       &STPadValue::LC,       &STPadValue::HP,     &STPadValue::GtR,
            &STPadValue::GtG,      &STPadValue::GtB,      &STPadValue::GtPick, &STPadValue::GtWail,
            &STPadValue::GtCancel, &STPadValue::GtDecide, &STPadValue::BsR,    &STPadValue::BsG,
            &STPadValue::BsB,      &STPadValue::BsPick,   &STPadValue::BsWail, &STPadValue::BsCancel,
            &STPadValue::BsDecide, &STPadValue::Capture};
        if (pad < 0 || pad >= Count) throw std::out_of_range("pad number " + std::to_string(pad));
        return fields[static_cast<size_t>(pad)];
    }
};

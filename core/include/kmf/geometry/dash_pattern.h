// Dash patterns of pen styles. The pattern is a string of up to 57 bits
// (1 drawn, 0 gap) in the pen record's two pattern words: bits 0-30 in bits
// 0-30 of the first word, bits 31-56 in bits 0-25 of the second, whose bits
// 26-31 hold the number of bits in use. Both words 0xFFFFFFFF: solid.
#pragma once

#include "kmf/export.h"
#include "kmf/records/styles.h"

inline constexpr int kPatternMaxBits = 57; // what the two words can hold
inline constexpr int kPatternCutBits = 50; // longer patterns are cut here

// Number of runs, alternately drawn and gap, starting with drawn (the first
// bit always counts as drawn); with runs given, their lengths in bits.
KMF_CAPI int CreatePatternArray(const tagMORPENSTYLEDATA* pen, int* runs);

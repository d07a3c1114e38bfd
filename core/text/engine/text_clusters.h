// Clusters of the engine's characters: the caret, Backspace and Delete move
// over whole clusters and never split a surrogate pair (text_clusters.cpp).
#pragma once

#include "text_engine_impl.h"

namespace kmf::text {

inline bool IsHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u < 0xDC00;
}
inline bool IsLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u < 0xE000;
}
inline char32_t CodePoint(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Whether the code point joins the character before it (a combining mark, a
// zero-width joiner, an emoji modifier, a tag character).
bool JoinsPrevious(char32_t ch);
// Whether ch belongs to the cluster of the character before it.
bool ContinuesCluster(const CharList& chars, CharIt ch);
// The first character of ch's cluster; the character after its cluster.
CharIt ClusterStart(const CharList& chars, CharIt ch);
CharIt ClusterEnd(const CharList& chars, CharIt ch);

} // namespace kmf::text

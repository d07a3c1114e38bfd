// The line types: six built in, the user's in the registry ("Pen Styles").
#include "shell/app_lists.h"

#include "index_key.h"
#include "kmf/runtime/reg_settings.h"

#include <cstdio>

// Keeps the line types, each a pair of 32-bit pattern words, in one list with the built-in ones
// first. LoadPenStyles rebuilds it from the table and the registry, SavePenStyles writes back only
// the later entries, and GetPenStyle and FindPenStyle translate between position and pair.
// g_nPenStyles has to match the list's length, since the saved count and the index check come from
// it.
LinkList<PenStyleEntry> g_PenStyles;
int g_nPenStyles = 0;

namespace {

// The order fixes the positions 0 to 5 that GetPenStyle and FindPenStyle use, so reordering
// changes what an index means.
constexpr PenStyleEntry kBuiltIn[kBuiltInPenStyles] = {
    {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80000001u, 0x08C80000u}, {0x80000003u, 0x10C80000u},
    {0x80000007u, 0x18C80000u}, {0x8000030Fu, 0x38C80000u}, {0x8000318Fu, 0x44C80000u},
};
constexpr int kMaxPenStyles = 1000;
const char* const kPenSection = "Pen Styles";

} // namespace

void LoadPenStyles()
{
    LinkListFree(g_PenStyles);
    for (const PenStyleEntry& e : kBuiltIn) LinkListAppend(g_PenStyles, e);
    const int count = LoadRegInt(kPenSection, "count", 0, 0, kMaxPenStyles, 0);
    for (int i = 0; i < count; ++i) {
        const CKString key = IndexKey(kPenSection, i);
        // The words are stored as signed integers: 0xFFFFFFFF is saved as -1, and the cast brings
        // the same bits back.
        PenStyleEntry e{static_cast<DWORD>(LoadRegInt(key, "pattern1", 0, 0, 0, 0)),
                        static_cast<DWORD>(LoadRegInt(key, "pattern2", 0, 0, 0, 0))};
        LinkListAppend(g_PenStyles, e);
    }
    g_nPenStyles = count + kBuiltInPenStyles;
}

void SavePenStyles()
{
    SaveRegInt(kPenSection, "count", g_nPenStyles - kBuiltInPenStyles, 0);
    int i = 0;
    // Subkeys restart at 0, so list position 6 is saved as entry 0.
    for (LinkNode<PenStyleEntry>* n = LinkListAt(g_PenStyles, kBuiltInPenStyles); n; n = n->next, ++i) {
        const CKString key = IndexKey(kPenSection, i);
        SaveRegInt(key, "pattern1", static_cast<int>(n->payload.pattern1), 0);
        SaveRegInt(key, "pattern2", static_cast<int>(n->payload.pattern2), 0);
    }
}

// pair must have room for two ints; it is left unchanged when index is past the end.
void GetPenStyle(int index, int* pair)
{
    if (!pair || index >= g_nPenStyles) return;
    if (LinkNode<PenStyleEntry>* n = LinkListAt(g_PenStyles, index)) {
        pair[0] = static_cast<int>(n->payload.pattern1);
        pair[1] = static_cast<int>(n->payload.pattern2);
    }
}

// Both words must match; the first such position is returned, or -1 if there is none.
int FindPenStyle(DWORD pattern1, DWORD pattern2)
{
    int i = 0;
    for (LinkNode<PenStyleEntry>* n = g_PenStyles.head; n; n = n->next, ++i)
        if (n->payload.pattern1 == pattern1 && n->payload.pattern2 == pattern2) return i;
    return -1;
}

// The page formats: built in from the resource strings, the user's in the
// registry ("Document Formats").
#include "shell/app_lists.h"

#include "index_key.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/user.h"

#include <cstdio>

// Holds the page formats as one list, those parsed from string resources first and those from the
// registry after them. LoadDocumentFormats rebuilds it and notes the boundary in
// g_nBuiltInDocFormats. SaveDocumentFormats writes only what lies past that boundary, so a format
// added later through AddDocumentFormat is stored as a user one.
LinkList<CDocFormat> g_DocFormats;
int g_nDocFormats = 0;
int g_nBuiltInDocFormats = 0;

namespace {

constexpr UINT kFirstFormatString = 1983;
constexpr UINT kLastFormatString = 2012;
constexpr int kMaxFormats = 1000;
const char* const kFormatSection = "Document Formats";

// The one place that adds a node, which keeps g_nDocFormats equal to the list's length.
void append(const char* name, float width, float height)
{
    CDocFormat f;
    f.m_strName = name;
    f.m_fWidth = width;
    f.m_fHeight = height;
    LinkListAppend(g_DocFormats, f);
    ++g_nDocFormats;
}

} // namespace

BOOL AddDocumentFormat(const char* text)
{
    if (!text) return FALSE;
    char name[256] = {};
    float width = 0, height = 0;
    // "Name;210;297" gives the name, 210 and 297. An empty name or a missing number yields fewer
    // than 3 fields and is refused; 255 leaves room for the terminator.
    if (std::sscanf(text, "%255[^;];%f;%f", name, &width, &height) != 3) return FALSE;
    append(name, width, height);
    return TRUE;
}

void LoadDocumentFormats()
{
    LinkListFree(g_DocFormats);
    g_nDocFormats = 0;
    HINSTANCE res = AfxGetResourceHandle();
    for (UINT id = kFirstFormatString; id <= kLastFormatString; ++id) {
        char text[512] = {};
        // An id without a string returns 0 and is skipped, so the range may have gaps.
        if (LoadStringA(res, id, text, sizeof text) > 0) AddDocumentFormat(text);
    }
    g_nBuiltInDocFormats = g_nDocFormats;
    const int count = LoadRegInt(kFormatSection, "count", 0, 0, kMaxFormats, 0);
    for (int i = 0; i < count; ++i) {
        const CKString key = IndexKey(kFormatSection, i);
        CKString name = LoadRegString(key, "name", "", 0);
        append(name, LoadRegFloat(key, "width", 0, 0, 0, 0), LoadRegFloat(key, "height", 0, 0, 0, 0));
    }
}

void SaveDocumentFormats()
{
    // With 30 built-in formats and 32 in all, the count is 2 and the subkeys are numbered 0 and 1,
    // as LoadDocumentFormats reads them.
    SaveRegInt(kFormatSection, "count", g_nDocFormats - g_nBuiltInDocFormats, 0);
    int i = 0;
    for (LinkNode<CDocFormat>* n = LinkListAt(g_DocFormats, g_nBuiltInDocFormats); n; n = n->next, ++i) {
        const CKString key = IndexKey(kFormatSection, i);
        SaveRegString(key, "name", CKString(static_cast<const char*>(n->payload.m_strName)), 0);
        SaveRegFloat(key, "width", n->payload.m_fWidth, 0);
        SaveRegFloat(key, "height", n->payload.m_fHeight, 0);
    }
}

void GetDocumentFormat(int index, CDocFormat* format)
{
    if (!format || index >= g_nDocFormats) return;
    if (LinkNode<CDocFormat>* n = LinkListAt(g_DocFormats, index)) *format = n->payload;
}

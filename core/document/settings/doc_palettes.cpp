// The palettes of a document model: insertion under a unique name, removal
// with the active index kept on the same palette, colour edits, and the
// default palette "Standard" of 153 colours.
#include "docobject/doc_unknown.h"
#include "kmf/document/kw_doc.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "settings_install.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps a document model's palettes as one ordered list in which a palette is named by its
// position, the active one included, so insertion and deletion have to shift the active position
// along. Changes to the list or to a palette's colours run between KDBELockForWrite and
// KDBEUnlock. The constant tables hold the default palette's colours, which DefaultPaletteColor
// computes from an entry number and CreateDefaultPalette turns into a palette for an empty list.
// The last part registers three functions with the runtime, which reach a model through its
// document or through the active document.
struct Rgb {
    unsigned char r, g, b;
};

// Entries 0 to 9, indexed by entry number: black, white, two greys, then red, yellow, green, cyan,
// blue and magenta.
constexpr Rgb kBasic[10] = {{0, 0, 0},     {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},
                            {255, 255, 0}, {0, 255, 0},     {0, 255, 255},   {0, 0, 255},     {255, 0, 255}};
// Entries 10 to 20, light to dark; one value serves all three channels.
constexpr unsigned char kGreys[11] = {239, 225, 207, 190, 175, 157, 138, 119, 101, 80, 60};

// The four columns of channel values of the eleven shades.
enum Column { H, L, M1, M2 };
// The first index is a Column, so the rows must stay in the order of that enum; the second runs
// from the lightest shade to the darkest.
constexpr unsigned char kShades[4][11] = {
    {252, 250, 249, 247, 245, 243, 232, 208, 179, 145, 121},
    {206, 177, 148, 109, 75, 41, 12, 10, 9, 7, 6},
    {224, 206, 188, 164, 143, 122, 100, 89, 77, 62, 52},
    {243, 236, 229, 219, 211, 203, 188, 168, 145, 117, 98},
};
// Which column each row takes for red, green and blue.
constexpr Column kRows[12][3] = {{H, L, L},  {H, M1, L}, {H, M2, L}, {M2, H, L}, {L, H, L},  {L, H, M2},
                                 {L, M2, H}, {L, M1, H}, {M1, L, H}, {M2, L, H}, {H, L, M2}, {H, L, M1}};

// Red goes in the lowest byte, as in a COLORREF: (252, 206, 206) gives 0x00CECEFC.
DWORD ColorRef(unsigned char r, unsigned char g, unsigned char b)
{
    return static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16);
}

// The comparison is by bytes, so "standard" does not clash with "Standard". The caller holds the
// lock, since the list is walked here without one.
bool NameTaken(CStdServer* palettes, const CKString& name)
{
    const char* wanted = name;
    for (CStdNode* node = KDBEGetFirstNode(palettes); node; node = KDBEGetNextNode(node)) {
        const CKString have = static_cast<CKWPalette*>(node->m_pData)->GetName();
        if (std::strcmp(static_cast<const char*>(have), wanted ? wanted : "") == 0) return true;
    }
    return false;
}

} // namespace

namespace kmf::doc {

// Entries outside 0 to 152 give 0, which is also the black of entry 0.
DWORD DefaultPaletteColor(int entry)
{
    if (entry < 0) return 0;
    if (entry < 10) return ColorRef(kBasic[entry].r, kBasic[entry].g, kBasic[entry].b);
    if (entry < 21) return ColorRef(kGreys[entry - 10], kGreys[entry - 10], kGreys[entry - 10]);
    if (entry < 153) {
        // Twelve rows of eleven shades fill entries 21 to 152. Entry 65 gives 44, so row 4, shade
        // 0: L, H, L, or (206, 252, 206). Entry 152 gives 131, so row 11, shade 10: (121, 6, 52).
        const int row = (entry - 21) / 11;
        const int shade = (entry - 21) % 11;
        return ColorRef(kShades[kRows[row][0]][shade], kShades[kRows[row][1]][shade], kShades[kRows[row][2]][shade]);
    }
    return 0;
}

} // namespace kmf::doc

// Answers 1 when the palette is in the list, which then owns the caller's reference, and 0
// otherwise. The name search and the insertion share one write lock, so no other writer can take
// the name in between.
int CKWDoc::InsertPalette(CKWPalette* palette, int index)
{
    if (!palette || !m_pPaletteServer) return 0;
    KDBELockForWrite(m_pPaletteServer);
    const CKString given = palette->GetName();
    CKString candidate = given;
    // The number is added to the given name, not to the last candidate: a third "Standard" becomes
    // "Standard2", not "Standard12". A taken "Standard1" becomes "Standard11".
    for (int n = 1; NameTaken(m_pPaletteServer, candidate); ++n) {
        const std::string text = std::string(static_cast<const char*>(given)) + std::to_string(n);
        candidate = CKString(text.c_str());
    }
    palette->SetName(candidate);
    // Counted before the new node goes in: a negative index, or one at or past this count, means
    // the end of the list.
    const int count = static_cast<int>(KDBEGetCount(m_pPaletteServer));
    CStdNode* node = KDBECreateNode(palette, 0);
    if (!node) {
        KDBEUnlock(m_pPaletteServer);
        return 0;
    }
    // The node took over the caller's reference.
    CStdNode* before = index >= 0 && index < count ? KDBEGetNode(m_pPaletteServer, index) : nullptr;
    if (before)
        KDBEAddBefore(m_pPaletteServer, before, node);
    else
        KDBEAddToEnd(m_pPaletteServer, node);
    // A palette put in front of the active one must not take its place.
    if (before && count > 0 && index <= m_nActivePalette) ++m_nActivePalette;
    KDBEUnlock(m_pPaletteServer);
    return 1;
}

// Answers 1 even when there was nothing to delete. With position 2 active, deleting 0 or 2 makes 1
// active; deleting 0 while it is active keeps 0, which then names the palette that moved up.
int CKWDoc::DeletePalette(int index)
{
    if (!m_pPaletteServer || index < 0) return 1;
    KDBELockForWrite(m_pPaletteServer);
    CStdNode* node = KDBEGetNode(m_pPaletteServer, index);
    if (node) {
        // The palette is reached through its node, so its colours are marked before the node is
        // taken out and destroyed.
        static_cast<CKWPalette*>(node->m_pData)->SetColorsToDeleted();
        RecalcDeletedColors();
        KDBERemove(node);
        KDBEDestroyNode(node);
        // As for layers: the active index keeps naming the same palette, or
        // the one below the deleted active one.
        if (index < m_nActivePalette || (index == m_nActivePalette && m_nActivePalette > 0)) --m_nActivePalette;
    }
    KDBEUnlock(m_pPaletteServer);
    return 1;
}

int CKWDoc::RecalcDeletedColors()
{
    return 1;
}

// The colour goes behind the given position, hence the + 1: position -1 puts it first.
int CKWDoc::AddColorToPalette(int paletteIndex, LONG position, CColor* color)
{
    if (!m_pPaletteServer) return 1;
    KDBELockForWrite(m_pPaletteServer);
    if (CKWPalette* palette = GetPalette(paletteIndex)) palette->InsertColor(position + 1, color);
    KDBEUnlock(m_pPaletteServer);
    return 1;
}

int CKWDoc::DeleteColorFromPalette(int paletteIndex, LONG position)
{
    if (!m_pPaletteServer) return 1;
    KDBELockForWrite(m_pPaletteServer);
    // The position names this colour only until DeleteColor, after which the later ones move down,
    // so the marking comes first.
    if (CKWPalette* palette = GetPalette(paletteIndex)) {
        palette->SetColorToDelete(position);
        RecalcDeletedColors();
        palette->DeleteColor(position);
    }
    KDBEUnlock(m_pPaletteServer);
    return 1;
}

int CKWDoc::GetNumPalettes()
{
    return m_pPaletteServer ? static_cast<int>(KDBEGetCount(m_pPaletteServer)) : 0;
}

// The position is stored as given, without a look at the list; the caller has to pass a valid one.
int CKWDoc::SetActivePalette(int index)
{
    m_nActivePalette = index;
    return 1;
}

// Looks for the object itself, not for its name. A palette that is not in the list leaves the
// active position as it was.
int CKWDoc::SetActivePalette(CKWPalette* palette)
{
    if (!m_pPaletteServer) return 1;
    KDBELockForRead(m_pPaletteServer);
    int index = 0;
    for (CStdNode* node = KDBEGetFirstNode(m_pPaletteServer); node; node = KDBEGetNextNode(node), ++index) {
        if (node->m_pData == palette) {
            m_nActivePalette = index;
            break;
        }
    }
    KDBEUnlock(m_pPaletteServer);
    return 1;
}

void CKWDoc::CreateDefaultPalette()
{
    // Only an empty list is filled, so a repeated call changes nothing.
    if (!m_pPaletteServer || KDBEGetCount(m_pPaletteServer) != 0) return;
    CKWPalette* palette = new CKWPalette;
    palette->Create(CKString("Standard"), 0, 1);
    // Colours are added in ascending order, so a colour's position in the palette is its entry
    // number.
    for (int entry = 0; entry < 153; ++entry) {
        CColor color(static_cast<unsigned char>(0), kmf::doc::DefaultPaletteColor(entry), CKString(""));
        palette->AddColor(&color);
    }
    KDBELockForWrite(m_pPaletteServer);
    // Without a node nothing has taken over the new palette, so it is released here.
    if (CStdNode* node = KDBECreateNode(palette, 0))
        KDBEAddToEnd(m_pPaletteServer, node);
    else
        palette->Release();
    KDBEUnlock(m_pPaletteServer);
}

// ---- what the runtime reaches through its neighbour table ----------------------------------

namespace {

void CreateDefaultPaletteOf(IUnknown* document)
{
    CDocUnknown* owner = CDocUnknown::From(document);
    if (CKWDoc* model = owner ? owner->Model() : nullptr) model->CreateDefaultPalette();
}

CKWDoc* ActiveModel()
{
    IUnknown* active = nullptr;
    if (FAILED(GetActiveDocument(&active)) || !active) return nullptr;
    CDocUnknown* owner = CDocUnknown::From(active);
    active->Release(); // the library's own reference keeps it alive
    return owner ? owner->Model() : nullptr;
}

CStdServer* ActivePaletteServer()
{
    CKWDoc* model = ActiveModel();
    return model ? model->GetPaletteServer() : nullptr;
}

// The active position is looked up at each call, so the answer follows later insertions and
// deletions.
CKWPalette* ActivePalette()
{
    CKWDoc* model = ActiveModel();
    return model ? model->GetPalette(model->GetActivePalette()) : nullptr;
}

} // namespace

namespace kmf::settings {

void InstallSettingsServices()
{
    // Value-initialised, so the entries not set below stay zero.
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.KmfDocCreateDefaultPalette = &CreateDefaultPaletteOf;
    services.KmfGetActivePaletteServerNR = &ActivePaletteServer;
    services.KmfGetActivePaletteNR = &ActivePalette;
    KmfInstallNeighbourServices(&services);
}

} // namespace kmf::settings

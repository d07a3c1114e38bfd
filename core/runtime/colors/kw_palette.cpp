// CKWPalette: palettes, their editing and their files; the registry of live
// palettes that colour references check before they read an entry.
#include "kmf/runtime/kw_palette.h"

#include "kmf/internal/runtime/neighbour_services.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kmf/runtime/kdbe.h"
#include "palette_registry.h"
#include "win/file.h"
#include "win/handle.h"
#include "win/profile.h"
#include "win/user.h"

namespace {

constexpr int kNameLimit = 49; // characters of a name kept in a file
constexpr UINT kUntitledPaletteId = 2095;
const char kDefaultColorText[] = "R: 0,G: 0,B: 0,Black";

std::mutex g_paletteLock;
// Never destroyed: palettes may outlive static destruction at exit.
std::unordered_map<CKWPalette*, DWORD>& LivePalettes()
{
    static auto* live = new std::unordered_map<CKWPalette*, DWORD>;
    return *live;
}
std::atomic<DWORD> g_nextSerial{1};

// A palette name as a reload gives it back: at most 49 bytes, not splitting
// a UTF-8 sequence; line breaks become blanks, since a profile value is one
// line.
CKString ProfileName(const CKString& name)
{
    CKString text = name;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == '\r' || text[i] == '\n') text.SetAt(i, ' ');
    if (text.GetLength() <= kNameLimit) return text;
    int cut = kNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.Left(cut);
}

// An entry's name as its colour text gives it back: the text form ends the
// name at the first comma, and a profile value is one line.
CKString EntryName(const CKString& name)
{
    CKString text = name;
    const int comma = text.Find(',');
    if (comma >= 0) text = text.Left(comma);
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == '\r' || text[i] == '\n') text.SetAt(i, ' ');
    return text;
}

// A profile read trims blanks and drops one pair of enclosing quotes: a
// value that a read would change is written quoted, so it reads back as is.
CKString FileValue(const CKString& text)
{
    const int n = text.GetLength();
    if (n == 0) return text;
    const char front = text[0];
    const char back = text[n - 1];
    const bool blank = front == ' ' || front == '\t' || back == ' ' || back == '\t';
    const bool quoted = n >= 2 && (front == '"' || front == '\'') && back == front;
    return blank || quoted ? "\"" + text + "\"" : text;
}

CKString EntryKey(unsigned n)
{
    if (n == 0) return CKString("0");
    CKString key;
    key.Format("%7.0d", static_cast<int>(n));
    return key;
}

CKString ProfileString(const char* section, const char* key, const char* def, const char* file)
{
    std::vector<char> buffer(256);
    for (;;) {
        const DWORD got =
            GetPrivateProfileStringA(section, key, def, buffer.data(), static_cast<DWORD>(buffer.size()), file);
        // A value is text up to its first zero byte, as the writer takes it.
        if (got + 1 < buffer.size() || buffer.size() >= (1u << 20))
            return CKString(buffer.data(), static_cast<int>(strnlen(buffer.data(), got)));
        buffer.resize(buffer.size() * 4);
    }
}

// The entries of a section, read once: key (as the profile layer keeps it,
// trimmed) to value (one pair of enclosing quotes removed, as a single
// value read gives it). The first of two equal keys wins. Reading the
// section whole keeps a file of many entries linear to load.
std::unordered_map<std::string, std::string> ReadSection(const char* section, const char* file)
{
    std::vector<char> buffer(1u << 16);
    DWORD got;
    for (;;) {
        got = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), file);
        if (got + 2 < buffer.size() || buffer.size() >= (1u << 26)) break;
        buffer.resize(buffer.size() * 4);
    }
    std::unordered_map<std::string, std::string> entries;
    for (DWORD i = 0; i < got && buffer[i];) {
        const std::string line(buffer.data() + i);
        i += static_cast<DWORD>(line.size()) + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // A lone carriage return inside a line reads as the blank that a
        // save writes for it.
        for (char& c : value)
            if (c == '\r') c = ' ';
        entries.emplace(line.substr(0, eq), std::move(value));
    }
    return entries;
}

CKString FileTitle(const CKString& path)
{
    const char* text = path;
    const char* start = text;
    for (const char* p = text; *p; ++p)
        if (*p == '/' || *p == '\\') start = p + 1;
    CKString title(start);
    const int dot = title.ReverseFind('.');
    if (dot > 0) title = title.Left(dot);
    return title;
}

} // namespace

// ---- live palettes --------------------------------------------------------

namespace kmf {

DWORD RegisterPalette(CKWPalette* palette)
{
    DWORD serial = g_nextSerial.fetch_add(1);
    if (serial == 0) serial = g_nextSerial.fetch_add(1);
    std::lock_guard<std::mutex> lock(g_paletteLock);
    LivePalettes()[palette] = serial;
    return serial;
}

void UnregisterPalette(CKWPalette* palette)
{
    std::lock_guard<std::mutex> lock(g_paletteLock);
    LivePalettes().erase(palette);
}

DWORD PaletteSerial(CKWPalette* palette)
{
    if (!palette) return 0;
    std::lock_guard<std::mutex> lock(g_paletteLock);
    auto it = LivePalettes().find(palette);
    return it == LivePalettes().end() ? 0 : it->second;
}

bool CopyPaletteEntry(CKWPalette* palette, DWORD serial, LONG index, CColor* out)
{
    if (!palette || serial == 0 || index < 0) return false;
    std::lock_guard<std::mutex> lock(g_paletteLock);
    auto it = LivePalettes().find(palette);
    if (it == LivePalettes().end() || it->second != serial) return false;
    CColor* entry = palette->GetColor(index);
    if (!entry) return false;
    *out = *entry;
    return true;
}

bool RenamePaletteEntry(CKWPalette* palette, DWORD serial, LONG index, const CKString& name)
{
    if (!palette || serial == 0 || index < 0) return false;
    CColor* entry;
    {
        std::lock_guard<std::mutex> lock(g_paletteLock);
        auto it = LivePalettes().find(palette);
        if (it == LivePalettes().end() || it->second != serial) return false;
        entry = palette->GetColor(index);
    }
    if (!entry) return false;
    // The entry's own SetName: entries are not references, so this does not
    // come back here.
    entry->SetName(name);
    return true;
}

} // namespace kmf

// ---- the palette ----------------------------------------------------------

CKWPalette::CKWPalette() : CObjBase(), m_strName("noname"), m_nType(COLORTYPE_RGB), m_bEditable(1), m_pColors(nullptr)
{
    m_pColors = KDBECreateServer(0);
    if (m_pColors) {
        KDBELockForWrite(m_pColors);
        KDBESetFastIndex(m_pColors, 1);
        KDBEUnlock(m_pColors);
    }
    kmf::RegisterPalette(this);
}

CKWPalette::~CKWPalette()
{
    kmf::UnregisterPalette(this);
    if (m_pColors) KDBEDestroyServer(m_pColors);
}

bool CKWPalette::RefuseLocked()
{
    if (m_bEditable) return false;
    MessageBoxA(nullptr, "", "", MB_OK);
    return true;
}

void CKWPalette::Create(CKString name, unsigned char type, int editable)
{
    m_strName = name;
    m_nType = type;
    m_bEditable = editable;
}

CKString CKWPalette::GetName()
{
    return m_strName;
}

void CKWPalette::SetName(CKString name)
{
    if (RefuseLocked()) return;
    m_strName = name;
}

unsigned char CKWPalette::GetType()
{
    return m_nType;
}
void CKWPalette::SetType(unsigned char type)
{
    m_nType = type;
}
CKString CKWPalette::GetTypeString()
{
    return GetColorTypeString(m_nType);
}
unsigned char CKWPalette::GetTypeFromString(CKString text)
{
    return GetColorTypeFromString(text);
}
int CKWPalette::GetEditable()
{
    return m_bEditable;
}
void CKWPalette::SetEditable(int editable)
{
    m_bEditable = editable;
}

unsigned int CKWPalette::GetCount()
{
    if (!m_pColors) return 0;
    KDBELockForRead(m_pColors);
    const unsigned count = KDBEGetCount(m_pColors);
    KDBEUnlock(m_pColors);
    return count;
}

CStdServer* CKWPalette::GetColors()
{
    return m_pColors;
}

CColor* CKWPalette::GetColor(LONG index)
{
    if (!m_pColors || index < 0 || static_cast<unsigned>(index) >= KDBEGetCount(m_pColors)) return nullptr;
    KDBELockForRead(m_pColors);
    CStdNode* node = KDBEGetNode(m_pColors, static_cast<LONGLONG>(index));
    CColor* colour = node ? static_cast<CColor*>(KDBEGetData(node)) : nullptr;
    KDBEUnlock(m_pColors);
    return colour;
}

void CKWPalette::SetColor(LONG index, CColor* colour)
{
    if (RefuseLocked() || !colour) return;
    CColor* entry = GetColor(index);
    if (!entry) return;
    KDBELockForWrite(m_pColors);
    *entry = *colour;
    entry->SetType(m_nType);
    KDBEUnlock(m_pColors);
}

void CKWPalette::AddColor(CColor* colour)
{
    if (RefuseLocked() || !colour || !m_pColors) return;
    CColor* copy = new CColor(*colour);
    copy->SetType(m_nType);
    KDBELockForWrite(m_pColors);
    KDBEAddToEnd(m_pColors, KDBECreateNode(copy, 0));
    KDBECreateFastIndex(m_pColors);
    KDBEUnlock(m_pColors);
}

void CKWPalette::InsertColor(LONG index, CColor* colour)
{
    if (!colour || RefuseLocked() || !m_pColors) return; // refused: the object stays the caller's
    colour->SetType(m_nType);
    KDBELockForWrite(m_pColors);
    CStdNode* node = KDBECreateNode(colour, 0);
    const LONG count = static_cast<LONG>(KDBEGetCount(m_pColors));
    if (index < count) {
        // A negative index counts as the first entry.
        CStdNode* before = KDBEGetNode(m_pColors, static_cast<LONGLONG>(index < 0 ? 0 : index));
        KDBEAddBefore(m_pColors, before, node);
    } else {
        KDBEAddToEnd(m_pColors, node);
    }
    KDBECreateFastIndex(m_pColors);
    KDBEUnlock(m_pColors);
}

void CKWPalette::DeleteColor(LONG index)
{
    if (RefuseLocked() || !m_pColors) return;
    if (index < 0 || static_cast<unsigned>(index) >= KDBEGetCount(m_pColors)) return;
    KDBELockForWrite(m_pColors);
    CStdNode* node = KDBEGetNode(m_pColors, static_cast<LONGLONG>(index));
    // Taken out of the live table's view first: a reference resolving now
    // sees either the old list or the new one.
    {
        std::lock_guard<std::mutex> lock(g_paletteLock);
        KDBEDelete(node);
        KDBECreateFastIndex(m_pColors);
    }
    KDBEUnlock(m_pColors);
}

void CKWPalette::SetColorsToDeleted()
{
    if (!m_pColors) return;
    KDBELockForRead(m_pColors);
    for (CStdNode* node = KDBEGetFirstNode(m_pColors); node; node = KDBEGetNextNode(node))
        static_cast<CColor*>(KDBEGetData(node))->SetType(COLORTYPE_DELETED);
    KDBEUnlock(m_pColors);
}

void CKWPalette::SetColorToDelete(LONG index)
{
    if (CColor* entry = GetColor(index)) entry->SetType(COLORTYPE_DELETED);
}

int CKWPalette::GetPaletteNumber()
{
    CStdServer* server = GetPaletteServer();
    if (!server) return -1;
    int n = 0;
    for (CStdNode* node = KDBEGetFirstNode(server); node; node = KDBEGetNextNode(node), ++n)
        if (KDBEGetData(node) == this) return n;
    return -1;
}

// ---- files ----------------------------------------------------------------

void CKWPalette::SaveToFile(CKString path)
{
    const char* file = path;
    DeleteFileA(file);
    WritePrivateProfileStringA("Palette", "Name", FileValue(ProfileName(m_strName)), file);
    WritePrivateProfileStringA("Palette", "Type", GetColorTypeString(m_nType), file);
    CKString items;
    items.Format("%7.0d", static_cast<int>(GetCount()));
    WritePrivateProfileStringA("Palette", "Items", items, file);
    if (!m_pColors) return;
    KDBELockForRead(m_pColors);
    unsigned n = 0;
    for (CStdNode* node = KDBEGetFirstNode(m_pColors); node; node = KDBEGetNextNode(node), ++n) {
        CColor* entry = static_cast<CColor*>(KDBEGetData(node));
        CColor written(*entry);
        // The name is stored as a reload gives it back.
        written.m_strName = EntryName(entry->m_strName);
        WritePrivateProfileStringA("Colors", EntryKey(n), FileValue(written.GetColorString()), file);
    }
    KDBEUnlock(m_pColors);
}

void CKWPalette::LoadFromFile(CKString path)
{
    const char* file = path;
    if (!m_pColors) return;
    KDBELockForWrite(m_pColors);

    char head[9] = {};
    DWORD got = 0;
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        if (!ReadFile(h, head, sizeof head, &got, nullptr)) got = 0;
        CloseHandle(h);
    }
    const bool ini = got == sizeof head && CKString(head, sizeof head) == "[Palette]";

    if (ini) {
        CKString untitled;
        if (!untitled.LoadStringA(kUntitledPaletteId)) untitled = "Untitled palette";
        CKString name = ProfileName(ProfileString("Palette", "Name", untitled, file));
        const unsigned char type = GetColorTypeFromString(ProfileString("Palette", "Type", "RGB", file));
        Create(name, type, 1);
        const int items = static_cast<int>(GetPrivateProfileIntA("Palette", "Items", 0, file));
        // The count is the file's word: never more entries than it holds.
        unsigned count = items > 0 ? static_cast<unsigned>(items) : 0;
        const auto colours = count > 0 ? ReadSection("Colors", file) : std::unordered_map<std::string, std::string>();
        if (count > colours.size()) count = static_cast<unsigned>(colours.size());
        for (unsigned n = 0; n < count; ++n) {
            CKString key = EntryKey(n);
            key.TrimLeft();
            const auto it = colours.find(std::string(static_cast<const char*>(key)));
            const CKString text = it == colours.end() ? CKString(kDefaultColorText) : CKString(it->second.c_str());
            KDBEAddToEnd(m_pColors, KDBECreateNode(new CColor(text, type), 0));
        }
    } else {
        Create(FileTitle(path), COLORTYPE_RGB, 1);
        h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            unsigned char value[4];
            while (ReadFile(h, value, sizeof value, &got, nullptr) && got == sizeof value) {
                CColor* colour = new CColor();
                colour->SetRGB(static_cast<DWORD>(value[0]) | (static_cast<DWORD>(value[1]) << 8) |
                               (static_cast<DWORD>(value[2]) << 16) | (static_cast<DWORD>(value[3]) << 24));
                KDBEAddToEnd(m_pColors, KDBECreateNode(colour, 0));
            }
            CloseHandle(h);
        }
    }
    KDBECreateFastIndex(m_pColors);
    KDBEUnlock(m_pColors);
}

// ---- the active document's palettes ----------------------------------------

// The document model publishes the active document's palette server and
// selected palette (neighbour services); without an active document there
// is none.
CStdServer* GetPaletteServer()
{
    return kmf::Neighbours().KmfGetActivePaletteServerNR();
}

CKWPalette* GetSelectedPalette()
{
    return kmf::Neighbours().KmfGetActivePaletteNR();
}

void UninstallPalettes() {}

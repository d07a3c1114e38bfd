// Readers of the resource layouts the window layer takes from libraries
// (menu, dialog, accelerator, toolbar and dialog-init data, in the layouts
// kvrc writes, described at its handlers in platform/rc/src/rc_compiler.cpp). Resources come from outside the program, so
// every count, length and offset is checked against the size given; a
// damaged layout makes the reader fail, never read past the data. Texts are
// UTF-16 in the data and UTF-8 here. libkvuser.so does not export them:
// the resource compiler's tests and the fuzz targets compile them in
// (kvuser_readers).
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvuser::readers {

// A name or number field of a template: a number (ordinal) or a text.
struct NameOrId {
    bool isId = false;
    WORD id = 0;
    std::string text;
    bool empty() const { return !isId && text.empty(); }
};

// ---- menus ----
struct MenuTemplateItem {
    UINT type = 0;  // MFT_* (MF_SEPARATOR, MF_MENUBREAK, ...)
    UINT state = 0; // MFS_*
    UINT id = 0;
    bool popup = false;
    std::string text;
    DWORD helpId = 0;
    std::vector<MenuTemplateItem> children;
};
struct MenuTemplate {
    bool extended = false;
    DWORD helpId = 0;
    std::vector<MenuTemplateItem> items;
};
// Nesting deeper than this is refused (a menu of menus of menus ... is damage).
constexpr int kMaxMenuDepth = 16;
constexpr size_t kMaxMenuItems = 65536;
std::optional<MenuTemplate> readMenuTemplate(const void* data, size_t size);

// ---- dialogs ----
struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrId cls;  // class: an atom 0x80-0x85 or a name
    NameOrId text; // title: a text or a resource number
    std::vector<BYTE> creationData;
};
struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrId menu;
    NameOrId cls;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    bool italic = false;
    BYTE charset = 0;
    std::string face;
    std::vector<DialogItem> items;
};
constexpr size_t kMaxDialogItems = 4096;
std::optional<DialogTemplate> readDialogTemplate(const void* data, size_t size);

// ---- accelerators ----
struct AccelEntry {
    BYTE flags = 0; // FVIRTKEY, FSHIFT, FCONTROL, FALT, FNOINVERT
    WORD key = 0;
    WORD cmd = 0;
};
// Entries of 8 bytes; the one with 0x80 in its flags is the last.
std::optional<std::vector<AccelEntry>> readAcceleratorTable(const void* data, size_t size);

// ---- toolbars ----
struct ToolBarResource {
    WORD width = 0;
    WORD height = 0;
    std::vector<WORD> items; // 0: a separator
};
std::optional<ToolBarResource> readToolBarResource(const void* data, size_t size);

// ---- dialog-init data ----
struct DlgInitEntry {
    WORD control = 0;
    UINT message = 0; // LB_ADDSTRING or CB_ADDSTRING (the 16-bit numbers are mapped)
    std::string text;
};
std::optional<std::vector<DlgInitEntry>> readDlgInit(const void* data, size_t size);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string utf16ToUtf8(const char16_t* s, size_t n);

} // namespace kvuser::readers

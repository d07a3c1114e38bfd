// Builders of dialog and menu templates in memory, in the layouts the
// resource compiler writes (win/resource_directory.h).
#pragma once

#include "win/user.h"

#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

// Writes dialog and menu templates into one growing byte buffer, low byte first. Callers use
// dialogTemplate or menuTemplate; both put down a fixed header and then their entries through
// word, dword and text, and return a copy of the bytes. Menus nest, so menuLevel calls itself for
// children on the same buffer. The formats carry no field names or offsets, so the order of the
// calls is the layout: a field moved or left out shifts what a reader takes for everything after
// it.
class Bytes {
public:
    std::vector<unsigned char> b;
    // Keeps only the low 16 bits: 0x12345 is stored as 45 23.
    void word(unsigned v)
    {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    void dword(unsigned v)
    {
        word(v & 0xFFFF);
        word(v >> 16);
    }
    // A UTF-8 text as zero-terminated UTF-16.
    void text(const std::string& s)
    {
        std::u16string u;
        for (size_t i = 0; i < s.size();) {
            // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
            // pass for ASCII.
            auto c = static_cast<unsigned char>(s[i]);
            char32_t cp;
            int n;
            if (c < 0x80) {
                cp = c;
                n = 1;
            } else if (c < 0xE0) {
                cp = c & 0x1F;
                n = 2;
            } else if (c < 0xF0) {
                cp = c & 0x0F;
                n = 3;
            } else {
                cp = c & 0x07;
                n = 4;
            }
            // Each further byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9. The size check
            // ends a sequence that the string cuts short.
            for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
            i += static_cast<size_t>(n);
            // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which becomes D83D
            // DE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                u.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                u.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                u.push_back(static_cast<char16_t>(cp));
            }
        }
        for (char16_t ch : u) word(ch);
        word(0);
    }
    // Pads relative to the start of the buffer, so it must hold the template from its first byte.
    // A size of 0 would divide by zero.
    void align(size_t to)
    {
        while (b.size() % to) b.push_back(0);
    }
};

struct DlgItem {
    std::string cls; // "Button", ... or a registered class
    std::string text;
    unsigned id;
    unsigned style;
    short x, y, cx, cy;
    unsigned exStyle = 0;
};

// An extended dialog template (DLGTEMPLATEEX) with DS_SETFONT.
inline std::vector<unsigned char> dialogTemplate(unsigned style, short x, short y, short cx, short cy,
                                                 const std::string& title, const std::vector<DlgItem>& items,
                                                 const std::string& face = "Liberation Sans", unsigned points = 8)
{
    Bytes t;
    t.word(1);
    t.word(0xFFFF);
    t.dword(0); // help id
    t.dword(0); // ex style
    // DS_SETFONT is forced because the font fields are written below in every case.
    t.dword(style | DS_SETFONT);
    t.word(static_cast<unsigned>(items.size()));
    t.word(static_cast<unsigned short>(x));
    t.word(static_cast<unsigned short>(y));
    t.word(static_cast<unsigned short>(cx));
    t.word(static_cast<unsigned short>(cy));
    t.word(0); // menu
    t.word(0); // class
    t.text(title);
    t.word(points);
    t.word(400);
    // Italic and character set are single bytes; together they keep the face name on a word
    // boundary.
    t.b.push_back(0);
    t.b.push_back(0);
    t.text(face);
    for (auto& it : items) {
        // Texts vary in length, so each item is brought back to a 4-byte boundary before its first
        // field.
        t.align(4);
        t.dword(0);
        t.dword(it.exStyle);
        t.dword(it.style);
        t.word(static_cast<unsigned short>(it.x));
        t.word(static_cast<unsigned short>(it.y));
        t.word(static_cast<unsigned short>(it.cx));
        t.word(static_cast<unsigned short>(it.cy));
        t.dword(it.id);
        static const char* atoms[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
        int atom = -1;
        // The position in the table gives the atom, Button 0x80 to ComboBox 0x85, so the order
        // matters. The match is case-sensitive; other names are written as text.
        for (int k = 0; k < 6; ++k)
            if (it.cls == atoms[k]) atom = 0x80 + k;
        if (atom >= 0) {
            t.word(0xFFFF);
            t.word(static_cast<unsigned>(atom));
        } else {
            t.text(it.cls);
        }
        t.text(it.text);
        t.word(0); // no creation data
    }
    return t.b;
}

// A menu template item: popup items have children.
struct MenuTpl {
    std::string text;
    unsigned id = 0;
    unsigned flags = 0; // MF_GRAYED, MF_CHECKED, MF_MENUBREAK, MF_SEPARATOR ...
    std::vector<MenuTpl> children;
};

inline void menuLevel(Bytes& t, const std::vector<MenuTpl>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuTpl& m = items[i];
        unsigned flags = m.flags & ~MF_SEPARATOR;
        if (!m.children.empty()) flags |= MF_POPUP;
        // The end flag marks the last item of its own level, which is how a reader knows where a
        // popup's children stop.
        if (i + 1 == items.size()) flags |= MF_END;
        t.word(flags);
        // A popup has no id word in this format; writing one would be read as the start of its
        // text.
        if (m.children.empty()) t.word(m.id);
        t.text((m.flags & MF_SEPARATOR) ? std::string() : m.text);
        if (!m.children.empty()) menuLevel(t, m.children);
    }
}

// A normal menu template (MENUITEMTEMPLATEHEADER version 0).
inline std::vector<unsigned char> menuTemplate(const std::vector<MenuTpl>& items)
{
    Bytes t;
    t.word(0);
    t.word(0);
    menuLevel(t, items);
    return t.b;
}

} // namespace kvtest

// Readers of menu, dialog, accelerator, toolbar and dialog-init layouts.
#include "win/resource_readers.h"

#include <cstring>

namespace kvuser::readers {

namespace {

// A cursor over bytes that fails (and stays failed) instead of reading past the end.
class Cursor {
public:
    // A null pointer counts as zero bytes whatever size comes with it, so the first read fails
    // instead of following the pointer.
    Cursor(const void* data, size_t size) : p_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    // Gives 0 after a failure, so a nonzero length checked against it is refused as well.
    size_t left() const { return ok_ ? size_ - pos_ : 0; }
    void fail() { ok_ = false; }
    WORD word()
    {
        // A failed read gives 0 and moves nothing, so callers can read several fields in a row and
        // test ok() once. The 0 alone proves nothing, as it is also a valid value.
        if (!need(2)) return 0;
        // Built byte by byte, low byte first, so the data needs no alignment: 34 12 gives 0x1234.
        WORD v = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    DWORD dword()
    {
        if (!need(4)) return 0;
        DWORD v = static_cast<DWORD>(p_[pos_]) | static_cast<DWORD>(p_[pos_ + 1]) << 8 |
                  static_cast<DWORD>(p_[pos_ + 2]) << 16 | static_cast<DWORD>(p_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    BYTE byte()
    {
        if (!need(1)) return 0;
        return p_[pos_++];
    }
    short shortValue() { return static_cast<short>(word()); }
    void align(size_t to)
    {
        // Alignment counts from the start of the data, not from the memory address. At position 6
        // with to = 4, r is 2 and two bytes are skipped, to 8. Missing padding at the end of the
        // data fails the cursor.
        size_t r = pos_ % to;
        if (r) skip(to - r);
    }
    void skip(size_t n)
    {
        if (need(n)) pos_ += n;
    }
    // A zero-terminated UTF-16 string.
    std::string string()
    {
        std::u16string s;
        for (;;) {
            if (!ok_) return {};
            WORD c = word();
            // A failed word() also gives 0, so this test must come before the test for the
            // terminator; otherwise a string cut off by the end of the data would pass as
            // complete.
            if (!ok_) return {};
            if (!c) break;
            s.push_back(static_cast<char16_t>(c));
        }
        return utf16ToUtf8(s.data(), s.size());
    }
    // 0x0000: none, 0xFFFF then a number, else a string.
    NameOrId nameOrId()
    {
        NameOrId r;
        if (!need(2)) return r;
        // The word is only looked at here. In the string case it is the first character, and
        // string() has to read it again.
        WORD first = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
        if (first == 0xFFFF) {
            pos_ += 2;
            r.isId = true;
            r.id = word();
        } else if (first == 0) {
            pos_ += 2;
        } else {
            r.text = string();
        }
        return r;
    }
    std::vector<BYTE> bytes(size_t n)
    {
        // The length is checked before the vector is made, so a huge count in the data cannot
        // cause a huge allocation.
        if (!need(n)) return {};
        std::vector<BYTE> v(p_ + pos_, p_ + pos_ + n);
        pos_ += n;
        return v;
    }

private:
    bool need(size_t n)
    {
        // Compares by subtraction because pos_ never exceeds size_, while pos_ + n could wrap
        // round for a large n.
        if (!ok_ || size_ - pos_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const unsigned char* p_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

constexpr WORD kPopup = 0x0010;     // MF_POPUP
constexpr WORD kEnd = 0x0080;       // MF_END
constexpr WORD kSeparator = 0x0800; // MF_SEPARATOR

// Reads the items of one level up to the one with the end bit, calling itself for each popup. The
// count is shared by all levels and so limits the whole menu, while depth limits the nesting. On
// false, out may hold part of the level and must be dropped.
bool readNormalLevel(Cursor& c, std::vector<MenuTemplateItem>& out, int depth, size_t& count)
{
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        if (++count > kMaxMenuItems) return false;
        MenuTemplateItem item;
        WORD flags = c.word();
        if (!c.ok()) return false;
        item.popup = (flags & kPopup) != 0;
        // A popup has no id word in this layout; reading one would take the first character of its
        // text.
        if (!item.popup) item.id = c.word();
        item.text = c.string();
        if (!c.ok()) return false;
        // Type bits: break, bar break, help, owner-draw, bitmap, separator; state: grayed, checked.
        item.type = flags & (0x0040u | 0x0020u | 0x4000u | 0x0100u | 0x0004u | kSeparator);
        // Either of the two low bits sets both: flags 0x0001 give state 0x0003.
        item.state = ((flags & 0x0003u) ? 0x0003u : 0u) | (flags & 0x0008u) | (flags & 0x1000u);
        // An item with neither id nor text is a separator even without the type bit.
        if (!item.popup && item.id == 0 && item.text.empty()) item.type |= kSeparator;
        // The children lie directly after the popup's text, so they must be read before the next
        // item of this level.
        if (item.popup && !readNormalLevel(c, item.children, depth + 1, count)) return false;
        out.push_back(std::move(item));
        if (flags & kEnd) return true;
    }
}

// The version 1 counterpart of readNormalLevel, with the same limits and result. Each item starts
// on a 4-byte boundary, and a popup has an id here as well.
bool readExtendedLevel(Cursor& c, std::vector<MenuTemplateItem>& out, int depth, size_t& count)
{
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        if (++count > kMaxMenuItems) return false;
        c.align(4);
        MenuTemplateItem item;
        item.type = c.dword();
        item.state = c.dword();
        item.id = c.dword();
        WORD resInfo = c.word();
        item.text = c.string();
        if (!c.ok()) return false;
        // The popup bit is 0x01 in this layout, not kPopup; the end bit is kEnd in both.
        item.popup = (resInfo & 0x01) != 0;
        if (item.popup) {
            // Only popups carry a help id, aligned again because the text before it can have any
            // length.
            c.align(4);
            item.helpId = c.dword();
            if (!c.ok() || !readExtendedLevel(c, item.children, depth + 1, count)) return false;
        }
        out.push_back(std::move(item));
        if (resInfo & kEnd) return true;
    }
}

} // namespace

// Takes a count of UTF-16 units, so zeros inside the text are kept. Surrogate pairs become one
// character, and a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* s, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // For example U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::optional<MenuTemplate> readMenuTemplate(const void* data, size_t size)
{
    Cursor c(data, size);
    MenuTemplate t;
    WORD version = c.word();
    WORD offset = c.word();
    if (!c.ok()) return std::nullopt;
    size_t count = 0;
    if (version == 0) {
        // In version 0 the offset counts from the end of the header, so 0 means the items follow
        // at once.
        c.skip(offset);
        if (!c.ok() || !readNormalLevel(c, t.items, 1, count)) return std::nullopt;
    } else if (version == 1) {
        t.extended = true;
        // In version 1 the offset also covers the four bytes of the help id. A smaller value would
        // make offset - 4u wrap round; exactly 4 skips nothing.
        if (offset < 4) return std::nullopt;
        t.helpId = c.dword();
        c.skip(offset - 4u);
        if (!c.ok() || !readExtendedLevel(c, t.items, 1, count)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return t;
}

std::optional<DialogTemplate> readDialogTemplate(const void* data, size_t size)
{
    Cursor c(data, size);
    DialogTemplate t;
    WORD first = c.word();
    WORD second = c.word();
    if (!c.ok()) return std::nullopt;
    WORD count = 0;
    // These two words mark the extended layout. Otherwise they are the low and high half of the
    // style, and the template has no help id.
    if (first == 1 && second == 0xFFFF) {
        t.extended = true;
        t.helpId = c.dword();
        t.exStyle = c.dword();
        t.style = c.dword();
    } else {
        t.style = static_cast<DWORD>(first) | static_cast<DWORD>(second) << 16;
        t.exStyle = c.dword();
    }
    count = c.word();
    t.x = c.shortValue();
    t.y = c.shortValue();
    t.cx = c.shortValue();
    t.cy = c.shortValue();
    if (!c.ok() || count > kMaxDialogItems) return std::nullopt;
    t.menu = c.nameOrId();
    t.cls = c.nameOrId();
    NameOrId title = c.nameOrId();
    if (title.isId) return std::nullopt; // a caption is text
    t.title = title.text;
    constexpr DWORD kSetFont = 0x40; // DS_SETFONT (DS_SHELLFONT includes it)
    // The font fields exist only when the style has this bit; reading them without it would
    // misplace every item after them.
    if (t.style & kSetFont) {
        t.hasFont = true;
        t.pointSize = c.word();
        if (t.extended) {
            t.weight = c.word();
            t.italic = c.byte() != 0;
            t.charset = c.byte();
        }
        t.face = c.string();
    }
    if (!c.ok()) return std::nullopt;
    for (WORD i = 0; i < count; ++i) {
        // The strings and data before an item can end anywhere, but the item itself starts on a
        // 4-byte boundary.
        c.align(4);
        DialogItem item;
        // The extended layout puts the extended style before the style, the plain one after it.
        if (t.extended) {
            item.helpId = c.dword();
            item.exStyle = c.dword();
            item.style = c.dword();
        } else {
            item.style = c.dword();
            item.exStyle = c.dword();
        }
        item.x = c.shortValue();
        item.y = c.shortValue();
        item.cx = c.shortValue();
        item.cy = c.shortValue();
        // The id takes four bytes in the extended layout and two in the plain one.
        item.id = t.extended ? c.dword() : c.word();
        item.cls = c.nameOrId();
        item.text = c.nameOrId();
        WORD extra = c.word();
        if (!c.ok()) return std::nullopt;
        if (extra) item.creationData = c.bytes(extra);
        if (!c.ok() || item.cls.empty()) return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

std::optional<std::vector<AccelEntry>> readAcceleratorTable(const void* data, size_t size)
{
    Cursor c(data, size);
    std::vector<AccelEntry> out;
    for (;;) {
        WORD flags = c.word();
        WORD key = c.word();
        WORD cmd = c.word();
        c.word();                         // padding
        if (!c.ok()) return std::nullopt; // no last entry within the data
        // Only the low five bits and the end bit 0x80 are accepted; 0x20 or 0x40 refuses the whole
        // table.
        if (flags & ~0x009Fu) return std::nullopt;
        // The mask drops the end bit: flags 0x81 are stored as 0x01.
        out.push_back({static_cast<BYTE>(flags & 0x1F), key, cmd});
        if (flags & 0x80) return out;
        if (out.size() > 65536) return std::nullopt;
    }
}

std::optional<ToolBarResource> readToolBarResource(const void* data, size_t size)
{
    Cursor c(data, size);
    ToolBarResource r;
    WORD version = c.word();
    r.width = c.word();
    r.height = c.word();
    WORD count = c.word();
    if (!c.ok() || version != 1 || r.width == 0 || r.height == 0 || r.width > 256 || r.height > 256)
        return std::nullopt;
    // Checked once up front, so no read in the loop can fail: 10 items need 20 bytes.
    if (c.left() < static_cast<size_t>(count) * 2) return std::nullopt;
    for (WORD i = 0; i < count; ++i) r.items.push_back(c.word());
    return r;
}

std::optional<std::vector<DlgInitEntry>> readDlgInit(const void* data, size_t size)
{
    Cursor c(data, size);
    std::vector<DlgInitEntry> out;
    for (;;) {
        WORD control = c.word();
        // Must come before the test for 0, since a failed read gives 0 too and would look like the
        // end mark.
        if (!c.ok()) return std::nullopt; // the end mark is missing
        if (control == 0) return out;
        WORD msg = c.word();
        DWORD len = c.dword();
        // The length comes from the data and is checked against what is left before bytes() uses
        // it.
        if (!c.ok() || len > c.left()) return std::nullopt;
        std::vector<BYTE> bytes = c.bytes(len);
        DlgInitEntry e;
        e.control = control;
        e.message = msg == 0x0401 ? 0x0180u : msg == 0x0403 ? 0x0143u : msg;
        if (!bytes.empty()) {
            // The text ends at the first zero or at the end of the entry, so a missing terminator
            // does no harm.
            const size_t n = strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            e.text.assign(reinterpret_cast<const char*>(bytes.data()), n);
        }
        out.push_back(std::move(e));
        if (out.size() > 65536) return std::nullopt;
    }
}

} // namespace kvuser::readers

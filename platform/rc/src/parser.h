// The parser: the statements of a script made into resources, each kind of
// resource in its layout (parser_menus.cpp, parser_dialogs.cpp,
// parser_images.cpp, parser_version.cpp).
#pragma once

#include "builder.h"
#include "diagnostics.h"
#include "expressions.h"
#include "preprocessor.h"
#include "rc_compiler.h"
#include "token.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvrc {

// A name or number field of a layout.
struct Name {
    bool isId = false;
    std::uint16_t id = 0;
    std::string text;
};

class Parser {
public:
    Parser(Lexer& lex, Diagnostics& diag, Builder& out) : lex_(lex), diag_(diag), out_(out) {}

    void run();

private:
    using Handler = void (Parser::*)(Resource&, const Token& kind);

    struct Kind {
        const char* keyword;
        std::uint16_t type;
        Handler handler; // null: not built yet
        bool blockForm;  // how an unsupported statement is skipped
    };

    static const Kind* kindOf(const Token& t);

    void statement();

    void resourceName(Resource& r);

    std::uint16_t languageId();

    void options(std::uint16_t& language);

    static bool isOpen(const Token& t) { return isPunct(t, "{") || isKeyword(t, "BEGIN"); }
    static bool isClose(const Token& t) { return isPunct(t, "}") || isKeyword(t, "END"); }

    void open(const Token& owner);

    // Inside a block: true at its END; an end of script is an error.
    bool atClose(const Token& owner);

    Value expr();

    void stringTable(const Token& kw);

    // RCDATA and types given by name or number: a block of items or a file.
    void rawData(Resource& r, const Token& kind);

    // The bytes of the file a string token names.
    std::vector<std::uint8_t> fileBytes(const Token& f);

    // ---- binary layouts (little endian, as the window layer's readers take them) ----

    struct Writer {
        std::vector<std::uint8_t>& d;
        void u8(unsigned v) { d.push_back(static_cast<std::uint8_t>(v)); }
        void u16(unsigned v)
        {
            u8(v & 0xFF);
            u8((v >> 8) & 0xFF);
        }
        void u32(std::uint32_t v)
        {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
        void text(const std::string& utf8)
        {
            std::string w = utf16le(utf8);
            d.insert(d.end(), w.begin(), w.end());
            u16(0);
        }
        void align4()
        {
            while (d.size() % 4) u8(0);
        }
        void nameOrId(const Name& n)
        {
            if (n.isId) {
                u16(0xFFFF);
                u16(n.id);
            } else {
                text(n.text);
            }
        }
        void patch16(size_t at, unsigned orBits)
        {
            d[at] = static_cast<std::uint8_t>(d[at] | (orBits & 0xFF));
            d[at + 1] = static_cast<std::uint8_t>(d[at + 1] | (orBits >> 8));
        }
    };

    // ---- the smaller elements of statements ----

    bool comma();

    void expectComma(const char* what);

    std::string text(const char* what);

    std::int64_t ranged(std::int64_t lo, std::int64_t hi, const char* what);

    std::uint16_t word(const char* what) { return static_cast<std::uint16_t>(ranged(0, 0xFFFF, what)); }
    std::int16_t coordinate(const char* what) { return static_cast<std::int16_t>(ranged(-32768, 32767, what)); }
    std::uint32_t dword(const char* what);

    // Style terms joined by '|'; NOT clears bits (of the defaults too).
    std::uint32_t style(std::uint32_t base);

    // A text, or a number (a resource id); names not #defined are resource names.
    Name nameOrNumber(bool upperName);

    // ---- menus, accelerators and toolbars (parser_menus.cpp) ----

    static constexpr int kMaxMenuDepth = 16;
    static constexpr size_t kMaxMenuItems = 65536;

    void menu(Resource& r, const Token& kind);

    // MF_ options of a classic menu item, separated by commas or spaces.
    unsigned menuFlags();

    void menuLevel(Writer& w, const Token& owner, bool ex, int depth, size_t& count);

    void accelerators(Resource& r, const Token& kind);

    void toolbar(Resource& r, const Token& kind);

    // ---- dialogs (parser_dialogs.cpp) ----

    static constexpr std::uint32_t kWsPopup = 0x80000000u, kWsChild = 0x40000000u, kWsVisible = 0x10000000u,
                                   kWsCaption = 0x00C00000u, kWsBorder = 0x00800000u, kWsSysMenu = 0x00080000u,
                                   kWsGroup = 0x00020000u, kWsTabStop = 0x00010000u, kDsSetFont = 0x40u;
    static constexpr size_t kMaxDialogItems = 4096;

    struct Control {
        std::uint32_t style = 0, exStyle = 0, help = 0, id = 0;
        std::int16_t x = 0, y = 0, cx = 0, cy = 0;
        Name cls, title;
    };

    enum class Form { Text, NoText, Icon, Generic };
    struct ControlKind {
        const char* keyword;
        std::uint16_t atom; // BUTTON 0x80, EDIT 0x81, STATIC 0x82, LISTBOX 0x83, SCROLLBAR 0x84, COMBOBOX 0x85
        std::uint32_t style;
        Form form;
    };

    static const ControlKind* controlKind(const Token& t);

    // The predefined classes are stored as their atoms.
    static Name controlClass(Name n);

    void rect(Control& c, bool size);

    Control control(const Token& kw, const ControlKind& k, bool ex);

    void dialog(Resource& r, const Token& kind);

    // ---- images (parser_images.cpp) ----

    static bool isPng(const std::vector<std::uint8_t>& d);
    static std::uint32_t be32(const std::vector<std::uint8_t>& d, size_t at);
    static std::uint32_t le(const std::vector<std::uint8_t>& d, size_t at, int bytes);

    Token fileToken(const char* what);

    // BITMAP: a packed DIB (a .bmp file without its 14-byte file header) or
    // the PNG file's bytes.
    void bitmap(Resource& r, const Token&);

    // ICON and CURSOR: each image becomes an RT_ICON or RT_CURSOR resource
    // (a PNG or DIB; a cursor's begins with WORD hot x, WORD hot y) and the
    // statement's name a group: WORD 0, WORD 1 (icons) or 2 (cursors), WORD
    // count, entries of 14 bytes. Icon entries: BYTE width, BYTE height (0:
    // 256), BYTE colours, BYTE 0, WORD planes, WORD bits, DWORD size, WORD id.
    // Cursor entries: WORD width, WORD twice the height, WORD planes, WORD
    // bits, DWORD size, WORD id. From a PNG (a cursor's hot spot after the
    // file: "arrow.png", 3, 1) or an .ico/.cur file.
    void iconOrCursor(Resource& r, const Token& kind);

    // ---- version information (parser_version.cpp) ----

    void versionNumbers(std::uint32_t& high, std::uint32_t& low);

    void versionInfo(Resource& r, const Token& kind);

    void versionBlock(const Token& owner, const std::string& path, std::vector<std::uint8_t>& out, unsigned& count,
                      int depth);

    // ---- what makes no resource ----

    // TEXTINCLUDE and DESIGNINFO: a block or a file, no resource.
    void editorOnly(Resource& r, const Token& kind);

    // Passes over a statement of a kind not built yet, so that the errors
    // after it are real ones.
    void skipUnsupported(const Kind& k);

    // After an error in a statement: leave its blocks, then its line.
    void recover(const Loc& loc);

    Lexer& lex_;
    Diagnostics& diag_;
    Builder& out_;
    std::uint16_t language_ = 0; // LANG_NEUTRAL until a LANGUAGE statement
    bool sawLanguage_ = false;
    bool discard_ = false;          // the statement makes no resource
    std::uint16_t nextImageId_ = 1; // of the RT_ICON and RT_CURSOR images groups refer to
    int depth_ = 0;
};

} // namespace kvrc

// The layouts of menus, accelerator tables and toolbars: the resources of
// commands.
#include "parser.h"

namespace kvrc {

// MENU:   WORD 0, WORD 0, then items: WORD flags (MF_*, MF_END on the last
//         of a level), WORD id unless MF_POPUP, UTF-16 text; a popup's
//         items follow it.
// MENUEX: WORD 1, WORD 4, DWORD help id, then items each aligned to 4:
//         DWORD type, DWORD state, DWORD id, WORD 0x01 popup | 0x80 last,
//         UTF-16 text, and for a popup (aligned) DWORD help id and its items.

void Parser::menu(Resource& r, const Token& kind)
{
    const bool ex = isKeyword(kind, "MENUEX");
    r.language = language_;
    options(r.language);
    Writer w{r.data};
    if (ex) {
        w.u16(1);
        w.u16(4);
        w.u32(0);
    } else {
        // One DWORD of 0 covers both WORDs of the MENU header.
        w.u32(0);
    }
    // All levels share this count by reference, so the limit on items holds for the whole menu and
    // not for each popup.
    size_t count = 0;
    menuLevel(w, kind, ex, 1, count);
}

// Collects options until a token that is none, which stays unread for the caller. Commas between
// options may be left out, but after a comma an option must follow: both ", GRAYED, CHECKED" and
// ", GRAYED CHECKED" give 0x0009.
unsigned Parser::menuFlags()
{
    static const std::pair<const char*, unsigned> kFlags[] = {
        {"GRAYED", 0x0001},    {"INACTIVE", 0x0002},  {"CHECKED", 0x0008}, {"MENUBARBREAK", 0x0020},
        {"MENUBREAK", 0x0040}, {"OWNERDRAW", 0x0100}, {"HELP", 0x4000},
    };
    unsigned flags = 0;
    for (;;) {
        bool sep = comma();
        const Token& t = lex_.peek();
        bool found = false;
        for (auto& [name, bit] : kFlags)
            if (isKeyword(t, name)) {
                flags |= bit;
                found = true;
            }
        if (!found) {
            if (sep) throw ParseError{t.loc, "expected a menu item option, found " + Expr<Lexer>::describe(t)};
            return flags;
        }
        // The option is consumed only after the search, because t refers to the lexer's lookahead
        // token.
        lex_.next();
    }
}

// Writes one level and calls itself for each popup right after the popup's own record, which gives
// the nested order of the layout. owner is the statement whose block is read, and errors about the
// block are reported at its place.
void Parser::menuLevel(Writer& w, const Token& owner, bool ex, int depth, size_t& count)
{
    // Checked before the block is opened, so a deeply nested script ends in an error instead of
    // exhausting the call stack.
    if (depth > kMaxMenuDepth)
        throw ParseError{owner.loc, "menus nested more than " + std::to_string(kMaxMenuDepth) + " levels deep"};
    open(owner);
    size_t last = SIZE_MAX; // where the end mark of the level goes
    while (!atClose(owner)) {
        Token kw = lex_.next();
        if (++count > kMaxMenuItems) throw ParseError{kw.loc, "more than 65536 menu items"};
        const bool popup = isKeyword(kw, "POPUP");
        if (!popup && !isKeyword(kw, "MENUITEM"))
            throw ParseError{kw.loc, "expected MENUITEM or POPUP, found " + Expr<Lexer>::describe(kw)};
        std::string label;
        bool separator = false;
        // Only a MENUITEM can be a separator; a POPUP needs a text. A separator keeps an empty
        // label and takes no id or options.
        if (!popup && isKeyword(lex_.peek(), "SEPARATOR")) {
            lex_.next();
            separator = true;
        } else {
            label = text("the item's text");
        }
        if (ex) {
            std::uint32_t id = 0, type = separator ? 0x0800 : 0, state = 0, help = 0;
            // The fields are positional, and each is read only if a comma comes before it. Those
            // left out stay 0. Only a popup takes the fourth, the help id.
            if (!separator && comma()) {
                id = dword("menu id");
                if (comma()) type = dword("menu item type");
                if (comma()) state = dword("menu item state");
                if (popup && comma()) help = dword("help id");
            }
            w.align4();
            w.u32(type);
            w.u32(state);
            w.u32(id);
            // Taken after the alignment and the three DWORDs, so it points at the WORD that
            // carries the end mark. For the first item, which starts at 8 behind the header, that
            // is 20.
            last = w.d.size();
            w.u16(popup ? 0x01 : 0);
            w.text(label);
            if (popup) {
                w.align4();
                w.u32(help);
                menuLevel(w, kw, ex, depth + 1, count);
            }
        } else {
            unsigned flags = 0, id = 0;
            if (!separator && !popup) {
                expectComma("the menu id");
                id = word("menu id");
            }
            if (!separator) flags = menuFlags();
            // Here the flags come first, so the end mark goes to the start of the item. A grayed
            // popup gets 0x0001 | 0x0010 = 0x0011 and no id, as the layout demands.
            last = w.d.size();
            w.u16(flags | (popup ? 0x0010 : 0));
            if (!popup) w.u16(id);
            w.text(label);
            if (popup) menuLevel(w, kw, ex, depth + 1, count);
        }
    }
    // An empty level has no item that could carry the end mark, so it is refused.
    if (last == SIZE_MAX) throw ParseError{owner.loc, upper(owner.text) + " has no items"};
    // Only now is it known which item was the last. As last is local to each call, the items of a
    // nested popup do not move the mark of the level around it.
    w.patch16(last, 0x0080);
}

// Entries of 8 bytes: WORD flags (FVIRTKEY 1, FNOINVERT 2, FSHIFT 4,
// FCONTROL 8, FALT 0x10; 0x80 on the last), WORD key, WORD command, WORD 0.

void Parser::accelerators(Resource& r, const Token& kind)
{
    r.language = language_;
    options(r.language);
    open(kind);
    Writer w{r.data};
    size_t last = SIZE_MAX;
    while (!atClose(kind)) {
        const Token& ev = lex_.peek();
        // Place and kind are copied now because ev refers to the lookahead token, which reading
        // the key consumes.
        Loc loc = ev.loc;
        unsigned key = 0;
        std::string keyText;
        bool isText = ev.kind == Tok::String;
        if (isText) {
            keyText = text("the key");
            // "^C" and "^c" both give 'C' - '@' = 3. The characters from '@' to '_' cover the
            // control codes 0 to 31. A single "^" has length 1 and is taken below as the plain
            // key.
            if (keyText.size() == 2 && keyText[0] == '^') {
                char c = keyText[1];
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                if (c < '@' || c > '_') throw ParseError{loc, "'^" + keyText.substr(1) + "' is no control key"};
                key = static_cast<unsigned>(c - '@');
            } else if (keyText.size() == 1) {
                key = static_cast<unsigned char>(keyText[0]);
            } else {
                throw ParseError{loc, "an accelerator key is one character or ^ and a letter"};
            }
        } else {
            key = word("key");
        }
        expectComma("the command id");
        unsigned cmd = word("command id");
        unsigned flags = 0;
        // Unlike menu options, each option here needs its comma. ASCII adds no bit, but is
        // accepted as the opposite of VIRTKEY.
        while (comma()) {
            static const std::pair<const char*, unsigned> kFlags[] = {
                {"VIRTKEY", 0x01}, {"ASCII", 0x00},   {"NOINVERT", 0x02},
                {"SHIFT", 0x04},   {"CONTROL", 0x08}, {"ALT", 0x10},
            };
            Token t = lex_.next();
            bool found = false;
            for (auto& [name, bit] : kFlags)
                if (isKeyword(t, name)) {
                    flags |= bit;
                    found = true;
                }
            if (!found) throw ParseError{t.loc, "expected an accelerator option, found " + Expr<Lexer>::describe(t)};
        }
        // A virtual key given as a character is the key of its capital.
        if (isText && (flags & 0x01) && key >= 'a' && key <= 'z') key -= 'a' - 'A';
        // Every entry takes 8 bytes, so the size of the data gives the number of entries written
        // so far.
        if (r.data.size() >= 8 * 65536) throw ParseError{loc, "more than 65536 accelerators"};
        last = w.d.size();
        w.u16(flags);
        w.u16(key);
        w.u16(cmd);
        w.u16(0);
    }
    if (last == SIZE_MAX) throw ParseError{kind.loc, "ACCELERATORS has no entries"};
    w.patch16(last, 0x0080);
}

// WORD 1, WORD button width, WORD height, WORD count, WORD command ids
// (0: a separator).
void Parser::toolbar(Resource& r, const Token& kind)
{
    r.language = language_;
    options(r.language);
    auto width = static_cast<unsigned>(ranged(1, 256, "button width"));
    expectComma("the button height");
    auto height = static_cast<unsigned>(ranged(1, 256, "button height"));
    open(kind);
    // The ids are gathered first because their count is written ahead of them. The count is a
    // WORD, hence the limit of 0xFFFF below.
    std::vector<unsigned> ids;
    while (!atClose(kind)) {
        Token kw = lex_.next();
        if (ids.size() >= 0xFFFF) throw ParseError{kw.loc, "more than 65535 toolbar items"};
        // A separator is stored as id 0, which is why the range for a BUTTON starts at 1.
        if (isKeyword(kw, "SEPARATOR"))
            ids.push_back(0);
        else if (isKeyword(kw, "BUTTON"))
            ids.push_back(static_cast<unsigned>(ranged(1, 0xFFFF, "button id")));
        else
            throw ParseError{kw.loc, "expected BUTTON or SEPARATOR, found " + Expr<Lexer>::describe(kw)};
    }
    Writer w{r.data};
    w.u16(1);
    w.u16(width);
    w.u16(height);
    w.u16(static_cast<unsigned>(ids.size()));
    for (unsigned id : ids) w.u16(id);
}

} // namespace kvrc

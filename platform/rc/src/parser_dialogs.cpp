// The layout of dialog templates.
#include "parser.h"

namespace kvrc {

// DIALOG:   DWORD style, DWORD extended style, WORD item count, short x,
//           y, cx, cy, menu, class (0: none, 0xFFFF and a number, or a
//           UTF-16 text), UTF-16 caption, and with DS_SETFONT WORD point
//           size and UTF-16 face. Items, each aligned to 4: DWORD style,
//           DWORD extended style, short x, y, cx, cy, WORD id, class,
//           title, WORD size of creation data (0).
// DIALOGEX: WORD 1, WORD 0xFFFF, DWORD help id, DWORD extended style,
//           DWORD style, then as DIALOG; the font adds WORD weight, BYTE
//           italic, BYTE charset before the face; items begin with DWORD
//           help id, DWORD extended style, DWORD style and have a DWORD id.

const Parser::ControlKind* Parser::controlKind(const Token& t)
{
    static const ControlKind kControls[] = {
        {"LTEXT", 0x82, 0x0000 | kWsGroup, Form::Text},
        {"RTEXT", 0x82, 0x0002 | kWsGroup, Form::Text},
        {"CTEXT", 0x82, 0x0001 | kWsGroup, Form::Text},
        {"ICON", 0x82, 0x0003, Form::Icon},
        {"PUSHBUTTON", 0x80, 0x0000 | kWsTabStop, Form::Text},
        {"DEFPUSHBUTTON", 0x80, 0x0001 | kWsTabStop, Form::Text},
        {"CHECKBOX", 0x80, 0x0002 | kWsTabStop, Form::Text},
        {"AUTOCHECKBOX", 0x80, 0x0003 | kWsTabStop, Form::Text},
        {"RADIOBUTTON", 0x80, 0x0004, Form::Text},
        {"STATE3", 0x80, 0x0005 | kWsTabStop, Form::Text},
        {"AUTO3STATE", 0x80, 0x0006 | kWsTabStop, Form::Text},
        {"GROUPBOX", 0x80, 0x0007, Form::Text},
        {"AUTORADIOBUTTON", 0x80, 0x0009, Form::Text},
        {"PUSHBOX", 0x80, 0x000A | kWsTabStop, Form::Text},
        {"EDITTEXT", 0x81, kWsBorder | kWsTabStop, Form::NoText},
        {"LISTBOX", 0x83, kWsBorder | 0x0001, Form::NoText},
        {"COMBOBOX", 0x85, 0x0001 | kWsTabStop, Form::NoText},
        {"SCROLLBAR", 0x84, 0x0000, Form::NoText},
        {"CONTROL", 0, 0, Form::Generic},
    };
    for (const ControlKind& k : kControls)
        if (isKeyword(t, k.keyword)) return &k;
    return nullptr;
}

Name Parser::controlClass(Name n)
{
    static const std::pair<const char*, std::uint16_t> kAtoms[] = {
        {"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82}, {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
    };
    if (!n.isId)
        for (auto& [name, atom] : kAtoms)
            if (iequals(n.text, name)) return Name{true, atom, {}};
    return n;
}

void Parser::rect(Control& c, bool size)
{
    c.x = coordinate("x");
    expectComma("y");
    c.y = coordinate("y");
    if (!size) return;
    expectComma("the width");
    c.cx = coordinate("width");
    expectComma("the height");
    c.cy = coordinate("height");
}

Parser::Control Parser::control(const Token& kw, const ControlKind& k, bool ex)
{
    Control c;
    c.cls = Name{true, k.atom, {}};
    if (k.form != Form::NoText) {
        c.title = nameOrNumber(k.form == Form::Icon);
        expectComma("the control id");
    }
    // -1 is the usual id of a control the code never addresses; a DIALOG
    // item keeps it as 0xFFFF.
    c.id = ex ? dword("control id") : static_cast<std::uint16_t>(ranged(-1, 0xFFFF, "control id"));
    const std::uint32_t base = kWsChild | kWsVisible | k.style;
    if (k.form == Form::Generic) {
        expectComma("the class");
        c.cls = controlClass(nameOrNumber(false));
        expectComma("the style");
        c.style = style(base);
        expectComma("x");
        rect(c, true);
    } else {
        expectComma("x");
        rect(c, k.form != Form::Icon);
        if (k.form == Form::Icon && comma()) {
            c.cx = coordinate("width");
            expectComma("the height");
            c.cy = coordinate("height");
        }
        // A combo box's type (simple, drop-down, drop-down list) is what its
        // style says; the default type only stands when none is given.
        const std::uint32_t given = k.atom == 0x85 ? base & ~0x3u : base;
        c.style = comma() ? style(given) : base;
    }
    if (comma()) c.exStyle = dword("extended style");
    if (comma()) {
        if (!ex) throw ParseError{kw.loc, "help ids of controls need DIALOGEX"};
        c.help = dword("help id");
    }
    return c;
}

void Parser::dialog(Resource& r, const Token& kind)
{
    const bool ex = isKeyword(kind, "DIALOGEX");
    r.language = language_;
    options(r.language);
    Control d;
    rect(d, true);
    if (ex && comma()) d.help = dword("help id");
    std::uint32_t dlgStyle = kWsPopup | kWsBorder | kWsSysMenu, exStyle = 0;
    std::string caption, face;
    bool hasCaption = false, hasFont = false;
    unsigned point = 0, weight = 0, italic = 0, charset = 1;
    Name menuName, cls;
    for (;;) {
        const Token& t = lex_.peek();
        if (isKeyword(t, "STYLE")) {
            lex_.next();
            dlgStyle = style(0);
        } else if (isKeyword(t, "EXSTYLE")) {
            lex_.next();
            exStyle = style(0);
        } else if (isKeyword(t, "CAPTION")) {
            lex_.next();
            caption = text("the caption");
            hasCaption = true;
        } else if (isKeyword(t, "FONT")) {
            lex_.next();
            point = word("point size");
            expectComma("the face name");
            face = text("the face name");
            hasFont = true;
            if (ex && comma()) {
                weight = word("weight");
                if (comma()) italic = static_cast<unsigned>(ranged(0, 1, "italic flag"));
                if (comma()) charset = static_cast<unsigned>(ranged(0, 255, "character set"));
            }
        } else if (isKeyword(t, "MENU")) {
            lex_.next();
            menuName = nameOrNumber(true);
        } else if (isKeyword(t, "CLASS")) {
            lex_.next();
            cls = nameOrNumber(false);
        } else if (isKeyword(t, "LANGUAGE")) {
            lex_.next();
            r.language = languageId();
        } else if (isKeyword(t, "CHARACTERISTICS") || isKeyword(t, "VERSION")) {
            lex_.next();
            expr();
        } else {
            break;
        }
    }
    if (hasCaption) dlgStyle |= kWsCaption;
    if (hasFont) dlgStyle |= kDsSetFont;
    open(kind);
    std::vector<Control> items;
    while (!atClose(kind)) {
        Token kw = lex_.next();
        const ControlKind* k = controlKind(kw);
        if (!k) throw ParseError{kw.loc, "expected a control statement, found " + Expr<Lexer>::describe(kw)};
        if (items.size() >= kMaxDialogItems) throw ParseError{kw.loc, "more than 4096 controls in a dialog"};
        items.push_back(control(kw, *k, ex));
    }
    Writer w{r.data};
    if (ex) {
        w.u16(1);
        w.u16(0xFFFF);
        w.u32(d.help);
        w.u32(exStyle);
        w.u32(dlgStyle);
    } else {
        w.u32(dlgStyle);
        w.u32(exStyle);
    }
    w.u16(static_cast<unsigned>(items.size()));
    for (std::int16_t v : {d.x, d.y, d.cx, d.cy}) w.u16(static_cast<std::uint16_t>(v));
    w.nameOrId(menuName);
    w.nameOrId(cls);
    w.text(caption);
    if (hasFont) {
        w.u16(point);
        if (ex) {
            w.u16(weight);
            w.u8(italic);
            w.u8(charset);
        }
        w.text(face);
    }
    for (const Control& c : items) {
        w.align4();
        if (ex) {
            w.u32(c.help);
            w.u32(c.exStyle);
            w.u32(c.style);
        } else {
            w.u32(c.style);
            w.u32(c.exStyle);
        }
        for (std::int16_t v : {c.x, c.y, c.cx, c.cy}) w.u16(static_cast<std::uint16_t>(v));
        if (ex)
            w.u32(c.id);
        else
            w.u16(c.id);
        w.nameOrId(c.cls);
        w.nameOrId(c.title);
        w.u16(0);
    }
}

} // namespace kvrc

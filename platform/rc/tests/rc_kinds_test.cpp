// Menus, accelerators, dialogs, toolbars, images and version information:
// what kvrc writes is read back by the window layer's readers, the whole
// script matches its golden output, and damaged statements fail with their
// file and line.
#include "rc_compiler.h"
#include "win/resource_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace kvuser::readers;

// Compiles scripts with windows resources and hands the bytes to the readers of the window layer,
// so that writer and reader are checked against each other. Most tests share one compiled script,
// everyKind(), and look up its resources by numeric type and id; its whole output is also compared
// with a golden file. The remaining tests compile short scripts or files of their own, for control
// styles, ids, errors and cursor images.
kvrc::Options scriptOptions()
{
    kvrc::Options o;
    o.includeDirs = {KV_RC_USER_INCLUDE, KV_RC_TYPES_INCLUDE};
    return o;
}

// Compiled on first use and kept until the program ends, so pointers from find() into it stay
// valid in every test. It may hold errors: only the golden test reports them, while the others
// fail on a null resource.
const kvrc::Result& everyKind()
{
    static const kvrc::Result r = kvrc::compileFile(KV_RC_EVERY_KIND "/every_kind.rc", scriptOptions());
    return r;
}

// Takes numeric types and ids only. The empty() checks keep a named resource from matching by the
// value of its unused number.
const kvrc::Resource* find(const kvrc::Result& r, std::uint16_t type, std::uint16_t id)
{
    for (const auto& res : r.resources)
        if (res.type == type && res.typeName.empty() && res.id == id && res.name.empty()) return &res;
    return nullptr;
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(RcKinds, EveryKindMatchesItsGoldenOutput)
{
    const kvrc::Result& r = everyKind();
    ASSERT_TRUE(r.ok()) << joinedLines(r.errors);
    std::ifstream in(KV_RC_FIXTURES "/every_kind.golden");
    ASSERT_TRUE(in) << "golden file missing";
    std::stringstream golden;
    golden << in.rdbuf();
    // Compared byte for byte, so any change to the generated text or to a resource's data needs a
    // new golden file.
    EXPECT_EQ(kvrc::generateSource(r, "every_kind.rc"), golden.str());
    // The version block's translation is the language, as is the first LANGUAGE statement.
    EXPECT_EQ(r.language, 0x0409);
}

TEST(RcKinds, MenusReadBack)
{
    const kvrc::Resource* res = find(everyKind(), 4, 100);
    ASSERT_NE(res, nullptr);
    // The readers get a pointer and a size and return something that tests false on failure, so
    // ASSERT_TRUE has to come before the first use of ->.
    auto m = readMenuTemplate(res->data.data(), res->data.size());
    ASSERT_TRUE(m);
    // Menus 100 and 101 go through the same reader, which finds out from the data which of the two
    // formats it has.
    EXPECT_FALSE(m->extended);
    ASSERT_EQ(m->items.size(), 3u);
    const MenuTemplateItem& file = m->items[0];
    EXPECT_TRUE(file.popup);
    EXPECT_EQ(file.text, "&File");
    ASSERT_EQ(file.children.size(), 4u);
    EXPECT_EQ(file.children[0].text, "&Open...\tCtrl+O");
    EXPECT_EQ(file.children[0].id, 101u);
    // Masked with both bits and compared with both, so one of them alone does not pass.
    EXPECT_EQ(file.children[1].state & 0x3u, 0x3u); // grayed
    EXPECT_TRUE(file.children[2].type & 0x0800u);   // separator
    EXPECT_EQ(file.children[3].id, 103u);
    const MenuTemplateItem& format = m->items[1];
    ASSERT_EQ(format.children.size(), 2u);
    EXPECT_TRUE(format.children[0].state & 0x8u); // checked
    EXPECT_TRUE(format.children[1].type & 0x40u); // column break
    EXPECT_TRUE(m->items[2].type & 0x4000u);      // help: to the right
    EXPECT_EQ(m->items[2].id, 106u);

    const kvrc::Resource* ex = find(everyKind(), 4, 101);
    ASSERT_NE(ex, nullptr);
    auto e = readMenuTemplate(ex->data.data(), ex->data.size());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->extended);
    ASSERT_EQ(e->items.size(), 1u);
    EXPECT_EQ(e->items[0].helpId, 77u);
    ASSERT_EQ(e->items[0].children.size(), 3u);
    EXPECT_EQ(e->items[0].children[0].state, 0x1000u); // MFS_DEFAULT
    // The same type bit as the separator of the plain menu above, but here the whole value is
    // compared, so no other bit may be set.
    EXPECT_EQ(e->items[0].children[1].type, 0x0800u);
    EXPECT_EQ(e->items[0].children[2].type, 0x0200u);
    EXPECT_EQ(e->items[0].children[2].state, 0x0008u);
    EXPECT_EQ(e->items[0].children[2].id, 121u);
}

TEST(RcKinds, AcceleratorsReadBack)
{
    const kvrc::Resource* res = find(everyKind(), 9, 100);
    ASSERT_NE(res, nullptr);
    auto t = readAcceleratorTable(res->data.data(), res->data.size());
    ASSERT_TRUE(t);
    // Entries are compared by position, so the order of the table counts. Control characters are
    // the letter's code less 64: 'X' is 88, which gives 24.
    struct Want {
        BYTE flags;
        WORD key, cmd;
    } want[] = {
        {0x01 | 0x08, 'O', 101},  {0x01 | 0x08 | 0x04, 'S', 102}, // virtual keys are capitals
        {0x00, 24, 103},                                          // ^X: the control character
        {0x01 | 0x02, 0x70, 106}, {0x10, 'b', 104},
    };
    // Fails before the loop if the count differs, so (*t)[i] stays in range.
    ASSERT_EQ(t->size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*t)[i].flags, want[i].flags);
        EXPECT_EQ((*t)[i].key, want[i].key);
        EXPECT_EQ((*t)[i].cmd, want[i].cmd);
    }
}

TEST(RcKinds, DialogsReadBackWithEveryControlStatement)
{
    const kvrc::Resource* res = find(everyKind(), 5, 200);
    ASSERT_NE(res, nullptr);
    auto d = readDialogTemplate(res->data.data(), res->data.size());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->extended);
    EXPECT_EQ(d->helpId, 9u);
    EXPECT_EQ(d->style, 0x80000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x40u); // FONT adds DS_SETFONT
    EXPECT_EQ(d->exStyle, 0x00010000u);
    EXPECT_EQ(d->title, "Every control");
    EXPECT_TRUE(d->menu.isId);
    EXPECT_EQ(d->menu.id, 100);
    EXPECT_TRUE(d->hasFont);
    EXPECT_EQ(d->pointSize, 8);
    EXPECT_EQ(d->weight, 400);
    EXPECT_EQ(d->face, "Sans");
    EXPECT_EQ(d->cx, 240);
    EXPECT_EQ(d->cy, 180);

    // Every row below has kChild; the tab stop and group bits differ from one statement to the
    // next.
    constexpr DWORD kChild = 0x40000000u | 0x10000000u, kTab = 0x00010000u, kGroup = 0x00020000u;
    // One row per control, in the order of the template. Without an atom the class is compared as
    // text, and a null text marks the control whose text is a number. An id of 0xFFFFFFFF is the
    // -1 of a control that nobody addresses.
    struct Want {
        WORD atom; // 0: by name
        const char* cls;
        DWORD style;
        DWORD id;
        const char* text; // null: a number
    } want[] = {
        {0x82, "", kChild | kGroup, 219, "&Name:"},
        {0x81, "", kChild | 0x00800000u | kTab | 0x80u, 210, ""},
        {0x83, "", kChild | 0x00800000u | 0x1u | 0x2u | 0x00200000u | kTab, 211, ""},
        {0x85, "", kChild | 0x3u | kTab, 212, ""}, // CBS_DROPDOWNLIST
        {0x80, "", kChild | 0x3u | kTab, 213, "&Check"},
        {0x80, "", kChild | 0x6u | kTab, 220, "&Three"},
        {0x80, "", kChild | 0x7u, 0xFFFFFFFFu, "Choice"},
        {0x80, "", kChild | 0x9u | kGroup | kTab, 214, "&One"},
        {0x80, "", kChild | 0x9u, 215, "T&wo"},
        {0x82, "", kChild | 0x1u | kGroup, 0xFFFFFFFFu, "Centred"},
        {0x82, "", kChild | 0x2u | kGroup | 0x100u, 0xFFFFFFFFu, "Right"},
        {0x82, "", kChild | 0x3u, 218, nullptr},
        {0x84, "", kChild, 217, ""},
        {0, "msctls_trackbar32", kChild | 0x1u | kTab, 216, ""},
        {0, "msctls_progress32", kChild | 0x00800000u, 221, ""},
        {0x80, "", kChild | 0x2u, 230, "Plain check"}, // NOT WS_TABSTOP
        {0x80, "", kChild | 0x5u | kTab, 231, "Plain three"},
        {0x80, "", kChild | 0x4u, 232, "Plain radio"},
        {0x80, "", kChild | 0xAu | kTab, 233, "Box"},
        {0x80, "", kChild | kTab, 2, "Cancel"},
        {0x80, "", kChild | 0x1u | kTab, 1, "OK"},
    };
    ASSERT_EQ(d->items.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const DialogItem& it = d->items[i];
        if (want[i].atom) {
            EXPECT_TRUE(it.cls.isId);
            EXPECT_EQ(it.cls.id, want[i].atom);
        } else {
            EXPECT_EQ(it.cls.text, want[i].cls);
        }
        // Printed in hex on failure, so that a wrong style bit can be read off.
        EXPECT_EQ(it.style, want[i].style) << std::hex << it.style;
        EXPECT_EQ(it.id, want[i].id);
        // A null row must skip this, as a std::string cannot be compared with a null pointer. Row
        // 11 is the one, and it is checked after the loop.
        if (want[i].text) {
            EXPECT_EQ(it.text.text, want[i].text);
        }
    }
    EXPECT_TRUE(d->items[11].text.isId);
    EXPECT_EQ(d->items[11].text.id, 300);
    // Row 10, "Right", is the control with a help id.
    EXPECT_EQ(d->items[10].helpId, 44u);
    EXPECT_EQ(d->items[1].x, 40);
    EXPECT_EQ(d->items[1].cy, 12);

    const kvrc::Resource* small = find(everyKind(), 5, 201);
    ASSERT_NE(small, nullptr);
    auto s = readDialogTemplate(small->data.data(), small->data.size());
    ASSERT_TRUE(s);
    // The plain DIALOG format, read by the same function as the extended one above.
    EXPECT_FALSE(s->extended);
    EXPECT_EQ(s->cls.text, "KvSmall");
    EXPECT_EQ(s->x, 10);
    EXPECT_EQ(s->pointSize, 9);
    ASSERT_EQ(s->items.size(), 1u);
    EXPECT_TRUE(s->items[0].cls.isId); // "Button" is stored as its atom
    EXPECT_EQ(s->items[0].cls.id, 0x80);
}

TEST(RcKinds, ToolbarsDlgInitAndImagesReadBack)
{
    const kvrc::Result& r = everyKind();
    const kvrc::Resource* tb = find(r, 241, 302);
    ASSERT_NE(tb, nullptr);
    auto t = readToolBarResource(tb->data.data(), tb->data.size());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->height, 15);
    // BUTTON 0 is refused in scripts, so the 0 between the ids cannot be mistaken for a button.
    EXPECT_EQ(t->items, (std::vector<WORD>{101, 102, 0, 104}));

    // The initial list entries have a type of their own but the same id, 200, as the dialog they
    // belong to.
    const kvrc::Resource* init = find(r, 240, 200);
    ASSERT_NE(init, nullptr);
    auto entries = readDlgInit(init->data.data(), init->data.size());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].text, "One");
    EXPECT_EQ((*entries)[1].text, "Two");
    EXPECT_EQ((*entries)[1].message, 0x0143u); // CB_ADDSTRING

    // A bitmap is the file without its file header.
    const kvrc::Resource* bmp = find(r, 2, 302);
    ASSERT_NE(bmp, nullptr);
    // 40 bytes of bitmap header and 16 of colours and pixels. The first byte, 40, is the header's
    // own size, so the 14 bytes of file header are gone.
    ASSERT_EQ(bmp->data.size(), 56u);
    EXPECT_EQ(bmp->data[0], 40);

    // Groups name their images; a cursor's image starts with its hot spot.
    const kvrc::Resource* icon = find(r, 14, 300);
    const kvrc::Resource* cursor = find(r, 12, 301);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(cursor, nullptr);
    // A 6-byte header and one 14-byte entry.
    ASSERT_EQ(icon->data.size(), 20u);
    // The header's type field: 1 for icons, 2 for cursors.
    EXPECT_EQ(icon->data[2], 1);
    EXPECT_EQ(icon->data[6], 16); // width
    // The entry starts at byte 6 and ends with the image's id, low byte first, at bytes 18 and 19.
    // The id is looked up rather than written here, as the compiler assigns it.
    const std::uint16_t iconImage = static_cast<std::uint16_t>(icon->data[18] | icon->data[19] << 8);
    const kvrc::Resource* png = find(r, 3, iconImage);
    ASSERT_NE(png, nullptr);
    // A PNG file has 'P' as its second byte, so the image is stored as it was, with nothing before
    // it.
    EXPECT_EQ(png->data[1], 'P');
    ASSERT_EQ(cursor->data.size(), 20u);
    EXPECT_EQ(cursor->data[2], 2);
    EXPECT_EQ(cursor->data[8], 64); // twice the height
    const std::uint16_t cursorImage = static_cast<std::uint16_t>(cursor->data[18] | cursor->data[19] << 8);
    const kvrc::Resource* cur = find(r, 1, cursorImage);
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->data[0], 2); // hot spot
    EXPECT_EQ(cur->data[2], 3);
    // The hot spot takes two 16-bit numbers, which moves the 'P' of the PNG from byte 1 to byte 5.
    EXPECT_EQ(cur->data[5], 'P');
}

// COMBOBOX's default type (CBS_SIMPLE) gives way to the type its style names.
TEST(RcKinds, ComboBoxTypeIsTheOneItsStyleNames)
{
    // Simply adding the default 1 to a style of 2 would give 3, another type. The last row names
    // no type, and the default still gives way, leaving 0.
    struct Case {
        const char* style;
        DWORD type;
    } cases[] = {{"", 1}, {", 0x0002", 2}, {", 0x0003 | 0x00200000", 3}, {", 0x0100", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Each style brings its own comma, so the empty one leaves the argument out altogether.
        const std::string script = std::string("1 DIALOG 0, 0, 10, 10 {\n COMBOBOX 7, 0, 0, 5, 5") + c.style + "\n}\n";
        kvrc::Result r = kvrc::compileText(script, "test.rc", {});
        ASSERT_TRUE(r.ok());
        const kvrc::Resource* res = find(r, 5, 1);
        ASSERT_NE(res, nullptr);
        auto d = readDialogTemplate(res->data.data(), res->data.size());
        ASSERT_TRUE(d);
        ASSERT_EQ(d->items.size(), 1u);
        EXPECT_EQ(d->items[0].style & 0x3u, c.type);
        EXPECT_NE(d->items[0].style & 0x00010000u, 0u); // WS_TABSTOP stays
    }
}

TEST(RcKinds, UnaddressedControlsTakeIdMinusOne)
{
    // DIALOG items keep -1 as 0xFFFF, DIALOGEX items as 0xFFFFFFFF; below -1 is an error.
    kvrc::Result r = kvrc::compileText("1 DIALOG 0, 0, 10, 10 {\n LTEXT \"a\", -1, 0, 0, 5, 5\n}\n"
                                       "2 DIALOGEX 0, 0, 10, 10 {\n LTEXT \"b\", -1, 0, 0, 5, 5\n}\n",
                                       "test.rc", {});
    ASSERT_TRUE(r.ok());
    // Resource 1 is the DIALOG and 2 the DIALOGEX; the plain format keeps 16 bits of an id, the
    // extended one 32.
    for (std::uint16_t id : {1, 2}) {
        const kvrc::Resource* res = find(r, 5, id);
        ASSERT_NE(res, nullptr);
        auto d = readDialogTemplate(res->data.data(), res->data.size());
        ASSERT_TRUE(d);
        ASSERT_EQ(d->items.size(), 1u);
        EXPECT_EQ(d->items[0].id, id == 1 ? 0xFFFFu : 0xFFFFFFFFu);
    }
    EXPECT_FALSE(kvrc::compileText("1 DIALOG 0, 0, 10, 10 {\n LTEXT \"a\", -2, 0, 0, 5, 5\n}\n", "test.rc", {}).ok());
}

TEST(RcKinds, DamagedStatementsFailWithFileAndLine)
{
    std::string deep = "1 MENU {\n";
    for (int i = 0; i < 17; ++i) deep += "POPUP \"p\" {\n";
    deep += "MENUITEM \"x\", 1\n" + std::string(17, '}') + "\n}\n";
    struct Case {
        std::string script;
        int line;
        const char* message;
    } cases[] = {
        {"\n1 MENU\nBEGIN\n POPUP \"&File\" BEGIN END\nEND\n", 4, "POPUP has no items"},
        {"1 MENU {\n MENUITEM \"a\" 1\n}", 2, "expected ',' before the menu id"},
        {"1 MENU {\n MENUITEM \"a\", 1, BOLDLY\n}", 2, "expected a menu item option"},
        {deep, 17, "menus nested more than 16 levels deep"},
        {"1 MENU {\n FOO \"a\", 1\n}", 2, "expected MENUITEM or POPUP"},
        {"\n1 ACCELERATORS { \"ab\", 1 }", 2, "one character or ^ and a letter"},
        {"1 ACCELERATORS {\n}\n", 1, "ACCELERATORS has no entries"},
        {"1 ACCELERATORS {\n \"a\", 1, SOMETIMES\n}", 2, "expected an accelerator option"},
        {"1 ACCELERATORS {\n 1, 70000\n}", 2, "command id 70000 out of range"},
        {"1 DIALOG 0, 0, 10, 10 {\n FOO 1, 2\n}", 2, "expected a control statement, found 'FOO'"},
        {"1 DIALOG 0, 0, 70000, 10 {}", 1, "width 70000 out of range"},
        {"1 DIALOG 0,0,10,10 {\n PUSHBUTTON \"a\", 1, 0, 0, 1, 1, 0, 0, 5\n}", 2, "help ids of controls need DIALOGEX"},
        {"1 DIALOG 0,0,10,10 {\n PUSHBUTTON \"a\" 1, 0, 0, 1, 1\n}", 2, "expected ',' before the control id"},
        {"1 DIALOG 0,0,10,10\nFONT 8\n{}", 3, "expected ',' before the face name"},
        {"1 TOOLBAR 300, 16 { BUTTON 1 }", 1, "button width 300 out of range"},
        {"1 TOOLBAR 16, 15 {\n BUTTON 0\n}", 2, "button id 0 out of range"},
        {"1 TOOLBAR 16, 15 {\n KNOB 3\n}", 2, "expected BUTTON or SEPARATOR"},
        {"\n1 BITMAP \"no-such.bmp\"\n", 2, "cannot open file 'no-such.bmp'"},
        {"1 BITMAP \"" KV_RC_FIXTURES "/payload.txt\"\n", 1, "neither a PNG nor a BMP file"},
        {"1 ICON \"" KV_RC_EVERY_KIND "/tiny.bmp\"\n", 1, "neither a PNG nor an .ico file"},
        {"1 CURSOR \"" KV_RC_EVERY_KIND "/arrow.png\", 40, 1\n", 1, "hot spot lies outside the cursor"},
        {"1 VERSIONINFO {\n NAME \"a\"\n}", 2, "expected BLOCK or VALUE"},
        {"1 MESSAGETABLE \"m.bin\"\n", 1, "MESSAGETABLE resources are not supported yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 80));
        kvrc::Result r = kvrc::compileText(c.script, "test.rc", {});
        // Not every script here fails in its syntax: some name a file of the wrong kind or a hot
        // spot outside the image, and these are reported at the statement's line too.
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.resources.empty());
        std::string want = "test.rc:" + std::to_string(c.line) + ": error: ";
        EXPECT_EQ(r.errors[0].rfind(want, 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
    }
}

// .ico and .cur files give one image per entry; a .cur keeps its hot spots.
TEST(RcKinds, IconAndCursorFilesSplitIntoImages)
{
    // Appends a 16-bit number low byte first, whatever the byte order of the machine running the
    // test.
    auto le16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    // The low half goes first, so the four bytes are in little-endian order too.
    auto le32 = [&](std::string& s, unsigned v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    std::string file;
    // The header has three words: 0, then 2 for a cursor file, then the number of images.
    le16(file, 0);
    le16(file, 2);
    le16(file, 2);
    // Two entries of 16 bytes: width, height, two zero bytes, hot spot, data size and data offset.
    // The sizes and hot spots differ, so swapped images would be noticed.
    for (int i = 0; i < 2; ++i) {
        file += static_cast<char>(i ? 32 : 16);
        file += static_cast<char>(i ? 32 : 16);
        file += '\0';
        file += '\0';
        le16(file, 5 + i); // hot spot x
        le16(file, 7);     // hot spot y
        le32(file, 4);
        // Data begins after the 6-byte header and 32 bytes of entries: at 38 for the first image
        // and at 42 for the second.
        le32(file, 6 + 32 + 4 * i);
    }
    // Four bytes per image. They are no real picture, so the test also relies on the compiler
    // copying image data without decoding it.
    file += "AAAABBBB";
    const std::string path = ::testing::TempDir() + "/kvrc_two.cur";
    std::ofstream(path, std::ios::binary) << file;
    kvrc::Result r = kvrc::compileText("7 CURSOR \"" + path + "\"\n", "test.rc", {});
    ASSERT_TRUE(r.ok()) << joinedLines(r.errors);
    const kvrc::Resource* group = find(r, 12, 7);
    ASSERT_NE(group, nullptr);
    // The group has the same 6-byte header, but its entries take 14 bytes, because a 16-bit id
    // replaces the 32-bit offset.
    ASSERT_EQ(group->data.size(), 6u + 2 * 14);
    EXPECT_EQ(group->data[4], 2);
    for (int i = 0; i < 2; ++i) {
        // Entry i starts at 6 + 14 * i and its id lies 12 bytes further on: bytes 18 and 19 for
        // the first, 32 and 33 for the second.
        const std::uint16_t id = static_cast<std::uint16_t>(group->data[18 + 14 * i] | group->data[19 + 14 * i] << 8);
        const kvrc::Resource* image = find(r, 1, id);
        ASSERT_NE(image, nullptr);
        // Four bytes of hot spot followed by the four bytes from the file, so the image's own data
        // starts at index 4.
        ASSERT_EQ(image->data.size(), 8u);
        EXPECT_EQ(image->data[0], 5 + i);
        EXPECT_EQ(image->data[2], 7);
        EXPECT_EQ(image->data[4], i ? 'B' : 'A');
    }
}

} // namespace

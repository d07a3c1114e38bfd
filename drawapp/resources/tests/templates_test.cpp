// The dialog templates of MorvaneRes as the window layer builds them: size,
// caption, the controls the code addresses with their kinds, every control
// inside the client area, the combo boxes' initial entries; a screenshot of
// each in the build's screenshots folder.
#include "res_env.h"

#include "win/commctrl.h"
#include "win/controls.h"
#include "win/user_defs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

enum class Form { Dialog, Page, Child };
enum class Kind {
    Label,
    RightLabel,
    CentredLabel,
    Edit,
    Button,
    DefaultButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Frame,
    Static,
    OwnerDrawn,
    ComboBox,
    ListBox,
    ListView,
    Slider,
    Picture,
    ImageWindow,
};
struct ControlCase {
    int id;
    Kind kind;
};
struct TemplateCase {
    int id, cx, cy;
    Form form;
    const char* caption; // null: none
    std::vector<ControlCase> controls;
};
#include "template_table.inc"

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The class and style a kind of control is made of; empty when it matches.
std::string mismatch(HWND control, Kind kind)
{
    char name[64] = {};
    GetClassNameA(control, name, sizeof name);
    const std::string cls = lower(name);
    const auto style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    const DWORD button = style & 0xF, stat = style & 0x1F;
    bool ok = false;
    switch (kind) {
    case Kind::Label: ok = cls == "static" && stat == SS_LEFT; break;
    case Kind::RightLabel: ok = cls == "static" && stat == SS_RIGHT; break;
    case Kind::CentredLabel: ok = cls == "static" && stat == SS_CENTER; break;
    case Kind::Static: ok = cls == "static"; break;
    case Kind::Frame:
        ok = cls == "static" && (stat == SS_ETCHEDFRAME || stat == SS_ETCHEDHORZ || stat == SS_ETCHEDVERT);
        break;
    case Kind::Picture: ok = cls == "static" && stat == SS_BITMAP; break;
    case Kind::Edit: ok = cls == "edit"; break;
    // The focus makes a push button the default one for a while: the
    // template's default is the dialog's default id.
    case Kind::Button:
    case Kind::DefaultButton: ok = cls == "button" && (button == BS_PUSHBUTTON || button == BS_DEFPUSHBUTTON); break;
    case Kind::CheckBox: ok = cls == "button" && button == BS_AUTOCHECKBOX; break;
    case Kind::RadioButton: ok = cls == "button" && button == BS_AUTORADIOBUTTON; break;
    case Kind::GroupBox: ok = cls == "button" && button == BS_GROUPBOX; break;
    case Kind::OwnerDrawn: ok = cls == "button" && button == BS_OWNERDRAW; break;
    case Kind::ComboBox: ok = cls == "combobox"; break;
    case Kind::ListBox: ok = cls == "listbox"; break;
    case Kind::ListView: ok = cls == "syslistview32"; break;
    case Kind::Slider: ok = cls == "msctls_trackbar32"; break;
    case Kind::ImageWindow: ok = cls == "imgwnd4"; break;
    }
    return ok ? std::string() : "class " + cls + ", style 0x" + std::to_string(style);
}

INT_PTR CALLBACK templateProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// The window classes of the application's own controls that templates name;
// the code registers them before it opens those dialogs.
void registerClasses()
{
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSA image{};
    image.lpfnWndProc = DefWindowProcA;
    image.lpszClassName = "imgwnd4";
    RegisterClassA(&image);
    WNDCLASSA host{};
    host.lpfnWndProc = DefWindowProcA;
    host.lpszClassName = "MorvaneResTestHost";
    RegisterClassA(&host);
}

// A template made into a window: a child template on a host window.
class Opened {
public:
    explicit Opened(const TemplateCase& t)
    {
        registerClasses();
        if (t.form != Form::Dialog)
            host_ = CreateWindowExA(0, "MorvaneResTestHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 3400, 700, nullptr,
                                    nullptr, nullptr, nullptr);
        dialog_ = CreateDialogParamA(morvres::Library(), MAKEINTRESOURCEA(t.id), host_, templateProc, 0);
        if (dialog_) ShowWindow(dialog_, SW_SHOW);
    }
    ~Opened()
    {
        if (dialog_) DestroyWindow(dialog_);
        if (host_) DestroyWindow(host_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    HWND dialog() const { return dialog_; }

private:
    HWND host_ = nullptr;
    HWND dialog_ = nullptr;
};

// The standard print controls the print template parks outside its client
// area; the print dialog moves the ones it shows.
bool parkedPrintControl(int templateId, int controlId)
{
    return templateId == 1822 && controlId != IDOK && controlId != IDCANCEL && controlId != 1597;
}

TEST(MorvaneResTemplates, AllOpenWithTheirSizeCaptionAndControls)
{
    ASSERT_EQ(std::size(kTemplates), 87u);
    for (const TemplateCase& t : kTemplates) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        Opened opened(t);
        HWND dlg = opened.dialog();
        ASSERT_NE(dlg, nullptr);

        char caption[256] = {};
        GetWindowTextA(dlg, caption, sizeof caption);
        EXPECT_STREQ(caption, t.caption ? t.caption : "");
        const auto style = static_cast<DWORD>(GetWindowLongA(dlg, GWL_STYLE));
        EXPECT_EQ((style & WS_CHILD) != 0, t.form != Form::Dialog);
        EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, t.form != Form::Child || t.id == 30722);

        RECT units{0, 0, t.cx, t.cy};
        ASSERT_TRUE(MapDialogRect(dlg, &units));
        RECT client{};
        GetClientRect(dlg, &client);
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);

        for (const ControlCase& c : t.controls) {
            SCOPED_TRACE("control " + std::to_string(c.id));
            HWND control = GetDlgItem(dlg, c.id);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(mismatch(control, c.kind), "");
            if (c.kind == Kind::DefaultButton)
                EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), static_cast<WORD>(c.id));
        }

        // Every control lies inside the client area, give or take the pixel
        // of rounding dialog units; a combo box by its field, the list below
        // it drops over whatever is there.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(c);
            RECT r{};
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
            char cls[64] = {};
            GetClassNameA(c, cls, sizeof cls);
            if (lower(cls) == "combobox") r.bottom = r.top + 1;
            const bool inside =
                r.left >= 0 && r.top >= 0 && r.right <= client.right + 1 && r.bottom <= client.bottom + 1;
            EXPECT_EQ(inside, !parkedPrintControl(t.id, id))
                << "control " << id << " at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
        }
        EXPECT_TRUE(morvres::ScreenshotWindow(dlg, "template_" + std::to_string(t.id)));
    }
}

TEST(MorvaneResTemplates, CombosGetTheirInitialEntries)
{
    struct Init {
        int dialog, control;
        std::vector<const char*> entries;
    } inits[] = {
        {1790, 1356, {"All styles", "Fills", "Pens", "Transparencies", "Shadows"}},
        {1791, 1371, {"None", "Color", "Brightness", "Transparent", "Soft"}},
        {1815, 1512, {"after active page", "before active page", "to the begining", "to the end"}},
        {1825, 1567, {"Wireframe", "Low", "Good", "Full", "Transparency"}},
        {1825, 4033, {"200 DPI", "300 DPI", "400 DPI", "600 DPI", "Do not reduce"}},
        {1829, 1609, {"Wireframe", "Low", "Good", "Full", "Transparency", "Anti-Aliasing"}},
        {1834, 1673, {"None", "Color", "Brightness", "Transparent", "Soft"}},
    };
    std::set<int> lists;
    for (const Init& init : inits) {
        SCOPED_TRACE("template " + std::to_string(init.dialog) + ", control " + std::to_string(init.control));
        lists.insert(init.dialog);
        const TemplateCase* t = nullptr;
        for (const TemplateCase& c : kTemplates)
            if (c.id == init.dialog) t = &c;
        ASSERT_NE(t, nullptr);
        Opened opened(*t);
        ASSERT_NE(opened.dialog(), nullptr);
        ASSERT_TRUE(kvExecuteDlgInit(opened.dialog(), morvres::Library(), MAKEINTRESOURCEA(init.dialog)));
        HWND combo = GetDlgItem(opened.dialog(), init.control);
        ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(init.entries.size()));
        for (size_t i = 0; i < init.entries.size(); ++i) {
            char text[64] = {};
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, init.entries[i]);
        }
    }
    // Six lists in all, and no template beside them has one.
    EXPECT_EQ(lists.size(), 6u);
    for (const TemplateCase& t : kTemplates)
        if (!lists.count(t.id))
            EXPECT_EQ(FindResourceA(morvres::Library(), MAKEINTRESOURCEA(t.id), RT_DLGINIT), nullptr);
}

} // namespace

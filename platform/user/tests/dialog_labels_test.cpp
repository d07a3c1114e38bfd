// Every dialog of the programs' resource libraries, made by the dialog
// manager in its font: no label, check box or radio button shows less than
// its whole text (a label cut at its edge reads as another word).
#include "control_util.h"

#include "win/gdi.h"
#include "win/module.h"
#include "win/resource.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// The resource libraries of kdraw, kbarcode, kviewer, kmexplorer and
// kmeprint, and the file dialogs they share.
const char* const kModules[] = {"MorvaneRes.dll",    "KBarCodeRes.dll", "KViewerRes.dll",
                                "KMExplorerRes.dll", "KMEPrintRes.dll", "FileDlgRes.dll"};

struct Cut {
    std::string where;
    int id;
    std::string text;
    int need, room;
};

BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    names->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name);
    return TRUE;
}

INT_PTR CALLBACK quietProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// A label's text as it shows: "&&" is one ampersand, a lone "&" marks a key.
QString shown(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The room a static's text needs, against the room it has.
bool staticFits(HWND h, const std::string& text, int* need, int* room)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    const DWORD type = style & SS_TYPEMASK;
    RECT rc{};
    GetClientRect(h, &rc);
    *room = rc.right;
    const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    UINT format = DT_CALCRECT | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, rc.right, 0};
    DrawTextA(dc, text.c_str(), -1, &needed, format);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    *need = needed.right;
    // A wrapped text may be narrower than the room and still run past its foot.
    if (wraps && needed.bottom > rc.bottom) *need = std::max<int>(needed.right, rc.right + 1);
    return *need <= *room;
}

bool buttonFits(HWND h, int* need, int* room)
{
    auto* b = qtOf<QAbstractButton>(h);
    if (!b) return true;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = b->rect();
    opt.text = b->text();
    const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
    const QRect contents =
        b->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
    *need = b->fontMetrics().horizontalAdvance(shown(b->text()));
    *room = contents.width();
    return *need <= *room;
}

void checkLabels(HWND dlg, const std::string& where, std::vector<Cut>& cuts)
{
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        const DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
        if (!(style & WS_VISIBLE)) continue; // placeholders the dialog fills in
        char cls[64] = {}, text[512] = {};
        GetClassNameA(h, cls, sizeof cls);
        GetWindowTextA(h, text, sizeof text);
        if (!*text) continue;
        int need = 0, room = 0;
        bool fits = true;
        if (strcasecmp(cls, "Static") == 0) {
            const DWORD type = style & SS_TYPEMASK;
            const bool textual = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
                                 type == SS_LEFTNOWORDWRAP;
            // An ellipsis is the layout's own way of shortening.
            if (!textual || (style & SS_ELLIPSISMASK)) continue;
            fits = staticFits(h, text, &need, &room);
        } else if (strcasecmp(cls, "Button") == 0) {
            const DWORD type = style & BS_TYPEMASK;
            const bool marked = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                                type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            if (!marked || (style & (BS_PUSHLIKE | BS_MULTILINE))) continue;
            fits = buttonFits(h, &need, &room);
        }
        if (!fits) cuts.push_back({where, GetDlgCtrlID(h), text, need, room});
    }
}

TEST(DialogLabels, NoLabelOfTheProgramsDialogsIsCut)
{
    std::vector<Cut> cuts;
    std::vector<std::string> failed;
    int dialogs = 0;
    HWND host = CreateWindowExA(0, "#32770", "host", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    for (const char* module : kModules) {
        SCOPED_TRACE(module);
        HMODULE lib = LoadLibraryA((std::string(KV_BIN_DIR) + "/" + module).c_str());
        ASSERT_NE(lib, nullptr) << "not built";
        std::vector<std::string> names;
        EnumResourceNamesA(lib, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&names));
        EXPECT_FALSE(names.empty());
        for (const std::string& name : names) {
            LPCSTR res = name[0] == '#' ? MAKEINTRESOURCEA(std::stoi(name.substr(1))) : name.c_str();
            HRSRC found = FindResourceA(lib, res, RT_DIALOG);
            ASSERT_TRUE(found) << name;
            const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(lib, found)));
            std::vector<BYTE> tmpl(data, data + SizeofResource(lib, found));
            ASSERT_GE(tmpl.size(), 16u) << name;
            // Hidden, and made even where a control's class belongs to the
            // program: the labels are the dialog manager's own controls.
            const bool extended = tmpl[2] == 0xFF && tmpl[3] == 0xFF;
            DWORD dialogStyle = 0;
            std::memcpy(&dialogStyle, &tmpl[extended ? 12 : 0], sizeof dialogStyle);
            dialogStyle = (dialogStyle | DS_NOFAILCREATE) & ~static_cast<DWORD>(WS_VISIBLE);
            std::memcpy(&tmpl[extended ? 12 : 0], &dialogStyle, sizeof dialogStyle);
            HWND dlg = CreateDialogIndirectParamA(lib, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()),
                                                  (dialogStyle & WS_CHILD) ? host : nullptr, quietProc, 0);
            if (!dlg) {
                failed.push_back(std::string(module) + " " + name);
                continue;
            }
            ++dialogs;
            // The controls' widgets are made when the dialog shows.
            ShowWindow(dlg, SW_SHOWNOACTIVATE);
            drain();
            checkLabels(dlg, std::string(module) + " dialog " + name, cuts);
            DestroyWindow(dlg);
        }
        FreeLibrary(lib);
    }
    DestroyWindow(host);
    drain();
    std::ostringstream report;
    for (const Cut& c : cuts)
        report << c.where << ", control " << c.id << " \"" << c.text << "\": " << c.need << " pixels in " << c.room
               << "\n";
    EXPECT_GT(dialogs, 100);
    EXPECT_TRUE(failed.empty()) << failed.size() << " dialogs not made, the first " << failed.front();
    EXPECT_TRUE(cuts.empty()) << cuts.size() << " labels cut:\n" << report.str();
}

} // namespace

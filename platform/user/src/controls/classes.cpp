// The system classes: the standard and common controls and the dialog class,
// registered once for every module (CS_GLOBALCLASS).
#include "control.h"
#include "control_procs.h"
#include "window_class.h"

#include <mutex>

namespace kvuser {

// Registers a fixed table of window classes on the first call and does nothing on later ones. Each
// row pairs a class name with its window procedure, style, extra window bytes and background; the
// loop copies the row into a zeroed WNDCLASSEXA and registers it. The dialog class gets its atom
// last, once its row has been through the loop.
void ensureSystemClasses()
{
    static std::once_flag once;
    // A second thread that arrives while the table is being registered waits here until it is
    // done, so it never returns with half of the classes.
    std::call_once(once, [] {
        struct Def {
            const char* name;
            WNDPROC proc;
            UINT style;
            int extra;
            // Null means no background brush. A system colour is given as its index plus one,
            // which keeps index 0 apart from null.
            HBRUSH background;
        } defs[] = {
            {"Button", buttonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, nullptr},
            {"Edit", editProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr},
            {"Static", staticProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr},
            {"ListBox", listBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr},
            {"ComboBox", comboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, nullptr},
            {"ScrollBar", scrollBarProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, nullptr},
            {WC_TREEVIEWA, treeViewProc, CS_DBLCLKS, 0, nullptr},
            {WC_LISTVIEWA, listViewProc, CS_DBLCLKS, 0, nullptr},
            {WC_HEADERA, headerProc, CS_DBLCLKS, 0, nullptr},
            {TRACKBAR_CLASSA, trackBarProc, CS_DBLCLKS, 0, nullptr},
            {PROGRESS_CLASSA, progressProc, CS_HREDRAW | CS_VREDRAW, 0, nullptr},
            {UPDOWN_CLASSA, upDownProc, CS_HREDRAW | CS_VREDRAW, 0, nullptr},
            {WC_TABCONTROLA, tabProc, CS_DBLCLKS, 0, nullptr},
            {TOOLTIPS_CLASSA, toolTipProc, CS_DBLCLKS | CS_SAVEBITS, 0, nullptr},
            {STATUSCLASSNAMEA, statusBarProc, CS_DBLCLKS, 0, nullptr},
            {TOOLBARCLASSNAMEA, toolBarProc, CS_DBLCLKS, 0, nullptr},
            {"#32770", dialogClassProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA,
             reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_3DFACE + 1))},
        };
        for (auto& d : defs) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.style = d.style | CS_GLOBALCLASS;
            wc.lpfnWndProc = d.proc;
            wc.cbWndExtra = d.extra;
            wc.hbrBackground = d.background;
            wc.lpszClassName = d.name;
            RegisterClassExA(&wc);
        }
        // 0x8002 is 32770, the number in the class name.
        setClassAtom("#32770", 0x8002);
    });
}

} // namespace kvuser

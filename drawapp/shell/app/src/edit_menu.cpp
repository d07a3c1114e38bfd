// The Edit popup's Undo and Redo entries name the steps they take back and
// apply again, read from the tracked document's undo manager each time the
// popup opens.
#include "edit_menu.h"

#include "exe_doc.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/undo.h"
#include "win/user.h"

#include <string>

namespace kdraw {

namespace {

constexpr UINT kUndoCommand = 20066, kRedoCommand = 20064;
constexpr UINT kStrUndoStep = 2203, kStrRedoStep = 2128;

// The first of the four commands that name a popup decides its kind.
bool isEditPopup(HMENU popup)
{
    for (int i = 0, n = ::GetMenuItemCount(popup); i < n; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 20329 || id == 20011 || id == 20313) return false;
        if (id == kUndoCommand) return true;
    }
    return false;
}

// The format with the step's name; without one, the first colon becomes a
// blank so the entry reads "Undo  ..." rather than "Undo: ".
std::string stepText(UINT format, const char* name)
{
    CString pattern;
    pattern.LoadString(format);
    const std::string f = pattern.str();
    std::string text;
    const size_t at = f.find("%s");
    if (at == std::string::npos)
        text = f;
    else
        text = f.substr(0, at) + (name ? name : "") + f.substr(at + 2);
    if (!name || !*name)
        if (const size_t colon = text.find(':'); colon != std::string::npos) text[colon] = ' ';
    return text;
}

void setTextByCommand(HMENU popup, UINT id, const std::string& text)
{
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<char*>(text.c_str());
    ::SetMenuItemInfoA(popup, id, FALSE, &info);
}

} // namespace

std::string UndoEntryText(const char* stepName)
{
    return stepText(kStrUndoStep, stepName);
}

std::string RedoEntryText(const char* stepName)
{
    return stepText(kStrRedoStep, stepName);
}

void FillEditPopup(HMENU popup, CDocument* tracked)
{
    if (!popup || !isEditPopup(popup)) return;
    char* undoName = nullptr;
    char* redoName = nullptr;
    IMorUndoManager* undo = nullptr;
    auto* doc = dynamic_cast<CExeDoc*>(tracked);
    if (doc && doc->CoreDocument()) {
        void* p = nullptr;
        if (SUCCEEDED(doc->CoreDocument()->QueryInterface(IID_IMorDocument, &p)) && p) {
            auto* core = static_cast<IMorDocument*>(p);
            core->GetUndoManager(&undo);
            core->Release();
        }
    }
    // The names belong to the manager: the texts are made before it goes.
    if (undo) {
        undo->GetUndoName(&undoName);
        undo->GetRedoName(&redoName);
    }
    setTextByCommand(popup, kUndoCommand, UndoEntryText(undoName));
    setTextByCommand(popup, kRedoCommand, RedoEntryText(redoName));
    if (undo) undo->Release();
}

} // namespace kdraw

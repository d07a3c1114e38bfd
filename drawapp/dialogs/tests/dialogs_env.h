// What the dialog tests share: a private home and registry, the core started
// as the drawing application starts it, a real document whose palettes the
// colour grids show, a bounded pump, modal runs with steps taken while the
// dialog shows, screenshots and answered message boxes.
#pragma once

#include "mfc/dialog.h"
#include "mfc/propsheet.h"

#include "win/unknwn.h"
#include "win/user.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

class CKWDoc;

namespace dlgtest {

// What a window's position may be off by: the window system may keep a
// frame margin of a few pixels inside the screen.
inline constexpr int kMargin = 8;

const std::string& scratch();
// Starts everything once; false when the core did not start.
bool started();
void drain();

// A new document of the core, made the colour grids' active document for
// the object's life.
class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    CKWDoc* doc() const { return m_doc; }
    // A palette of these colours after the document's; its number.
    int addPalette(const char* name, const std::vector<COLORREF>& colours);
    // Made the core's active document, which the document's dialogs edit.
    bool activate();
    IUnknown* object() const { return m_object; }

private:
    IUnknown* m_object = nullptr;
    CKWDoc* m_doc = nullptr;
};

// DoModal with the steps run once the dialog shows (the pump drained first).
INT_PTR runModal(CDialog& dialog, std::function<void(CDialog&)> steps);
// The same for a modal property sheet: the steps get its window once a
// page of it shows.
INT_PTR runSheet(CPropertySheet& sheet, std::function<void(HWND)> steps);
// The steps run on the next modal dialog that shows above `over`, once its
// window exists: for popups that a dialog opens itself.
void onNextPopup(HWND over, std::function<void(HWND)> steps);
// The enabled, visible top-level window that is not `except`, last made.
HWND activePopup(HWND except);

// Control id of a dialog.
HWND item(CDialog& dialog, int id);
bool screenshot(HWND window, const char* name);
// The window as it shows now (its pending paints done).
QImage grab(HWND window);
std::string text(HWND window);
void setText(HWND window, const char* text);
bool isChecked(HWND window);
// Escape typed into the control that has the focus, through the queue.
void pressEscape();
// Shift held (or not) for what reads the key state.
void holdShift(bool down);

// Message boxes answered with OK; what they said is kept.
struct Answerer {
    Answerer();
    ~Answerer();
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;
    std::vector<std::string> texts;
};

} // namespace dlgtest

// What the drawing tests share: drawings made through the document
// template, rectangles put in through the core's data transfer, their shape
// read back, the canvas's pixels, message boxes answered and files dropped.
#pragma once

#include "app_env.h"
#include "child_frame.h"
#include "drop_targets.h"
#include "exe_doc.h"
#include "exe_view.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_transport.h"
#include "kv_test_ole_data.h"
#include "test_records.h"
#include "win/shell.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kdrawtest {

// Answers every message box (with OK unless told) and keeps its texts.
struct Messages {
    // One entry for each box, in the order shown. A box with a null text adds an empty string, so
    // the count still tells how many boxes came up.
    std::vector<std::string> texts;
    // The answerer captures this, so the object has to stay where it was made until it is
    // destroyed. The destructor installs an empty answerer and does not bring back an earlier one,
    // so give each Messages a scope of its own.
    explicit Messages(int answer = IDOK)
    {
        kvSetMessageBoxAnswerer([this, answer](HWND, const char* text, const char*, UINT) {
            texts.emplace_back(text ? text : "");
            return answer;
        });
    }
    ~Messages() { kvSetMessageBoxAnswerer({}); }
    // True if a kept text begins with start. rfind from position 0 can match only at the front, so
    // the words further inside a message don't count.
    bool saw(const char* start) const
    {
        for (const std::string& t : texts)
            if (t.rfind(start, 0) == 0) return true;
        return false;
    }
};

inline CExeDocTemplate& docTemplate()
{
    app();
    return *app().DocTemplate();
}

// A null path makes a new, unnamed drawing. The cast gives null if the template returned nothing
// or another kind of document, so callers assert on the result.
inline CExeDoc* newDrawing()
{
    auto* doc = dynamic_cast<CExeDoc*>(docTemplate().OpenDocumentFile(nullptr));
    drain();
    return doc;
}

// The modified flag is dropped first so that a test's edits don't count as unsaved changes. Don't
// use doc afterwards: an MFC document normally deletes itself in OnCloseDocument.
inline void closeDocument(CDocument* doc)
{
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    drain();
}

// The result carries a reference which the caller must Release. It is null if the core lacks the
// interface, because p starts as null and the HRESULT is not looked at. T has to match iid, as the
// cast checks nothing.
template <class T>
T* query(CExeDoc* doc, REFIID iid)
{
    void* p = nullptr;
    doc->CoreDocument()->QueryInterface(iid, &p);
    return static_cast<T*>(p);
}

inline constexpr COLORREF kFill = RGB(120, 200, 240);

// An all-zero rectangle comes back if the core can't be asked. The page's corner need not be at
// 0,0, which is why the helpers add page.left and page.top to their points.
inline RECT pageRect(CExeDoc* doc)
{
    RECT page{};
    if (auto* core = query<IMorDocument>(doc, IID_IMorDocument)) {
        core->GetPageRect(&page);
        core->Release();
    }
    return page;
}

// Rectangles with a solid pen and fill on page 1, placed from the page's corner.
inline void addRectangles(CExeDoc* doc, const std::vector<RECT>& rects, COLORREF fillColour = kFill)
{
    const RECT page = pageRect(doc);
    auto* transfer = query<IMorDataTransfer>(doc, IID_IMorDataTransfer);
    // An ASSERT in a helper leaves only the helper. The calling test runs on, with no rectangles
    // added.
    ASSERT_NE(transfer, nullptr);
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
    LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
    transfer->TransferRecord(position, 0, context);
    // The two style calls fill these ids in. They have to run before the loop, because each
    // rectangle refers to its fill and pen by id.
    LONG pen = -1, fill = -1;
    styleTransportSimpleSolidPen(&pen, transfer, context, 0, 0, RGB(0, 0, 0), 0);
    styleTransportSolidFill(&fill, transfer, context, 0, fillColour, STYLEREC_FILL, FALSE);
    for (const RECT& r : rects) {
        test_docs::Record rec =
            test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{-1, 1}, {-1, 2}});
        test_docs::PutFrame(rec, page.left + r.left, page.top + r.top, page.left + r.right, page.top + r.bottom);
        rec.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = 1;
        // The references are written by byte offset: the fill goes into the first slot at
        // dwRefIds, the pen into the next one, four bytes on.
        rec.at<LONG>(rec.head()->dwRefIds) = fill;
        rec.at<LONG>(rec.head()->dwRefIds + 4) = pen;
        // An EXPECT rather than an ASSERT, so a refused record still lets the context be freed and
        // the interface released below.
        EXPECT_EQ(transfer->TransferRecord(rec.data(), 6, context), S_OK);
    }
    transfer->FreeTransferContext(context);
    transfer->Release();
    drain();
}

struct Shape {
    int pages = 0;
    int objects = 0;
    RECT bounds{};
};

// The object count adds up all kinds in the statistics, while the bounds come from a separate
// call. Whatever can't be read stays zero.
inline Shape shapeOf(CExeDoc* doc)
{
    Shape s;
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    if (!core) return s;
    tagMORDOCSTATISTICS stats{};
    stats.cbSize = sizeof stats;
    if (core->GetStatistics(&stats) == S_OK) {
        s.pages = int(stats.nPages);
        for (DWORD n : stats.nObjects) s.objects += int(n);
    }
    RECT b1{}, b3{};
    core->GetPageObjectsBounds(1, 4, &s.bounds, &b1, &b3);
    core->Release();
    return s;
}

// A file that can't be opened gives an empty string, just as an empty file does.
inline std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names starting with a dot are kept, except "." and ".." themselves. A folder that can't be
// opened gives an empty set.
inline std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

inline std::string freshFolder(const char* name)
{
    const std::string dir = scratch() + "/" + name;
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

// The canvas pixel at a point of the page, as the view shows it.
inline QColor canvasPixel(CExeView* view, POINT pagePoint)
{
    // An invalid QColor means there was no mapper, no widget, or a point outside the canvas. It
    // equals no real colour, so a comparison with an expected colour fails instead of passing by
    // chance.
    const RECT page = pageRect(view->GetDocument());
    IMorMapper* mapper = nullptr;
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return QColor();
    const POINT d{page.left + pagePoint.x, page.top + pagePoint.y};
    POINT p{};
    mapper->MapPoints(&d, &p, 1, nullptr, nullptr, 0);
    mapper->Release();
    // Drawing still under way has to finish and reach the widget before the grab, or the pixel
    // would be an old one.
    view->CoreView()->Synchronize();
    drain();
    QWidget* w = kvWidgetOfWindow(view->Canvas().m_hWnd);
    if (!w) return QColor();
    const QImage img = w->grab().toImage();
    return img.valid(p.x, p.y) ? img.pixelColor(p.x, p.y) : QColor();
}

inline CChildFrame* frameOf(CDocument* doc)
{
    for (CView* v : doc->GetViews())
        if (auto* f = dynamic_cast<CChildFrame*>(v->GetParentFrame())) return f;
    return nullptr;
}

// Data of a drag from the desktop naming these files.
inline oletest::MadeData* droppedNames(std::vector<std::string> names)
{
    // The names are copied into the callback, which can run long after this function has returned.
    // The pointer list lives only for the one call that builds the block, and a null block is
    // reported as failure.
    auto* data = new oletest::MadeData;
    data->Offer(CF_HDROP, TYMED_HGLOBAL, [names](const FORMATETC&, STGMEDIUM* m) {
        std::vector<const char*> list;
        for (const std::string& n : names) list.push_back(n.c_str());
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = ::KvMakeDropFiles(list.data(), UINT(list.size()), POINT{0, 0}, FALSE);
        return m->hGlobal != nullptr;
    });
    return data;
}

// A drawing of three rectangles saved at path.
inline void saveThreeRectangles(const std::string& path)
{
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // Together the three span 1000 to 60000 across and 1000 to 50000 down from the page's corner,
    // before the pen's width is added.
    addRectangles(doc, {{1000, 1000, 30000, 20000}, {40000, 5000, 60000, 45000}, {10000, 30000, 25000, 50000}});
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    closeDocument(doc);
}

inline std::vector<std::string> openPaths()
{
    std::vector<std::string> paths;
    for (CDocument* d : docTemplate().GetDocuments()) paths.push_back(d->GetPathName().str());
    return paths;
}

} // namespace kdrawtest

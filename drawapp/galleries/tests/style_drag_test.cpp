// Styles dragged between windows of the program and from the file manager:
// the drop target's mask, the operation each kind reaches, names, dropped
// style files, a style dropped on a folder, the drop source's answers, the
// starters' refusals and the drag cursors.
#include "style_env.h"

#include "galleries/style_drag.h"

#include "kmf/exchange/data_object.h"
#include "win/gdi.h"
#include "win/ole.h"
#include "win/ole_testing.h"

#include <QEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace styletest;

namespace {

// An owner's target: what each operation received.
class Receiver final : public CStyleDropTarget {
public:
    // The operations that ran, in order. Tests clear it between drags; the fields below keep their
    // last values.
    std::vector<std::string> calls;
    std::string name;
    // Tells a drag without a name from one with an empty name, as both leave name empty.
    bool named = false;
    COLORREF colour = 0;
    // This and the next two start at -1, so an operation that never ran cannot pass for one that
    // delivered 0.
    int noColor = -1;
    int fillType = -1;
    int penWidth = -1;

    int OnDropColor(CColor* c, int* none, POINTL*, const char* n) override
    {
        note("colour", n);
        noColor = *none;
        // The colour is read only when the none flag is clear; otherwise the field keeps what it
        // had.
        if (!*none) colour = c->GetRGB(1);
        return 1;
    }
    int OnDropFill(CFillValue* f, POINTL*, const char* n) override
    {
        note("fill", n);
        fillType = f->m_nType;
        return 1;
    }
    // Transparency arrives as the same value type as a fill and is stored in the same field, so
    // only the entry in calls tells the two apart.
    int OnDropTransparency(CFillValue* f, POINTL*, const char* n) override
    {
        note("transparency", n);
        fillType = f->m_nType;
        return 1;
    }
    int OnDropPen(CLineValue* p, POINTL*, const char* n) override
    {
        note("pen", n);
        penWidth = p->m_nWidth;
        return 1;
    }
    int OnDropShadow(CShadowValue*, POINTL*, const char* n) override
    {
        note("shadow", n);
        return 1;
    }

private:
    void note(const char* what, const char* n)
    {
        // The text is copied into a string, so the checks made after the drag do not rely on the
        // pointer still being valid.
        calls.emplace_back(what);
        named = n != nullptr;
        name = n ? n : "";
    }
};

class StyleDrags : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, which is why window
        // has a null initial value.
        ASSERT_TRUE(started());
        window = makeWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The target is withdrawn while its window still exists; the drain then works off whatever
        // messages the destruction leaves behind.
        receiver.Revoke();
        DestroyWindow(window);
        drain();
    }
    // A style as a drag starter offers it: in the core's data object with its name.
    template <class Put>
    IDataObject* styleData(Put&& put, const char* name)
    {
        // The caller receives one reference and releases it at the end of the test, after the mime
        // data made from the object. A null name stands for a style without one.
        IDataObject* data = nullptr;
        EXPECT_EQ(KmfCreateDataObject(&data), S_OK);
        EXPECT_EQ(put(data), 1);
        AttachStyleName(data, name);
        return data;
    }
    // The whole drag over the window, as the desktop delivers it.
    bool dragOver(const QMimeData* mime)
    {
        // Enter, move and drop are sent in the order of a real drag. The move's answer is not
        // used: the result is true only if both the enter and the drop were accepted, the drop as
        // a copy.
        const bool entered = sendDrag(window, QEvent::DragEnter, mime);
        sendDrag(window, QEvent::DragMove, mime);
        const bool dropped = sendDrag(window, QEvent::Drop, mime);
        return entered && dropped;
    }
    HWND window = nullptr;
    Receiver receiver;
};

TEST_F(StyleDrags, AKindOutsideTheMaskIsRefusedAndReachesNothing)
{
    // The target takes colours only, while the object dragged below holds a fill.
    ASSERT_EQ(receiver.Register(window, STYLEVALUE_COLOR), S_OK);
    CFillValue fill;
    IDataObject* data = styleData([&](IDataObject* d) { return PutFillStyle(d, &fill); }, "Paper");
    std::unique_ptr<QMimeData> mime(kvOleDragMimeData(data));
    // The desktop's drag enters every window; the target's answer shows where it moves.
    sendDrag(window, QEvent::DragEnter, mime.get());
    EXPECT_FALSE(sendDrag(window, QEvent::DragMove, mime.get()));
    EXPECT_FALSE(sendDrag(window, QEvent::Drop, mime.get()));
    EXPECT_TRUE(receiver.calls.empty());
    // Asked directly, as OLE would: no drop effect, and a drop is unexpected.
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(receiver.DragEnter(data, MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_FALSE(receiver.Accepting());
    EXPECT_EQ(receiver.Drop(data, 0, POINTL{0, 0}, &effect), E_UNEXPECTED);
    EXPECT_TRUE(receiver.calls.empty());
    // The mime data was made from the data object, so it is given up before the object's last
    // reference here is released.
    mime.reset();
    data->Release();
}

TEST_F(StyleDrags, EachKindReachesItsOwnOperationWithItsName)
{
    ASSERT_EQ(receiver.Register(window, kStyleKindAll), S_OK);
    CFillValue transparency;
    transparency.m_nType = FILL_LINEAR;
    transparency.InsertStop(CColor(RGB(0, 0, 0)), 0, FALSE);
    transparency.InsertStop(CColor(RGB(255, 255, 255)), 100, FALSE);
    CLineValue pen;
    pen.m_nWidth = 900;
    CColor green(RGB(0, 160, 0));
    struct Case {
        const char* name;
        std::function<int(IDataObject*)> put;
        const char* call;
    };
    // The fade is also sent as a plain fill: the same value reaches a different operation
    // depending on which Put function stored it. That last case has no name and checks that the
    // target is handed null.
    const std::vector<Case> cases = {
        {"Fade", [&](IDataObject* d) { return PutTransparencyStyle(d, &transparency); }, "transparency"},
        {"Thick", [&](IDataObject* d) { return PutPenStyle(d, &pen); }, "pen"},
        {"Leaf", [&](IDataObject* d) { return PutColorStyle(d, &green); }, "colour"},
        {nullptr, [&](IDataObject* d) { return PutFillStyle(d, &transparency); }, "fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        receiver.calls.clear();
        IDataObject* data = styleData(c.put, c.name);
        std::unique_ptr<QMimeData> mime(kvOleDragMimeData(data));
        EXPECT_TRUE(dragOver(mime.get()));
        EXPECT_EQ(receiver.calls, std::vector<std::string>{c.call});
        // Checked even when a name is expected, because the previous round may have left its text
        // in the receiver.
        EXPECT_EQ(receiver.named, c.name != nullptr);
        if (c.name) EXPECT_EQ(receiver.name, c.name);
        mime.reset();
        data->Release();
    }
    // These fields survive the clearing of calls, so they can be checked after the loop. fillType
    // was written twice, by the transparency and lastly by the fill, both linear.
    EXPECT_EQ(receiver.fillType, FILL_LINEAR);
    EXPECT_EQ(receiver.penWidth, 900);
    EXPECT_EQ(receiver.colour, RGB(0, 160, 0));
}

TEST_F(StyleDrags, NoColourTravelsAsNoColour)
{
    ASSERT_EQ(receiver.Register(window, STYLEVALUE_COLOR), S_OK);
    // A null colour is a valid thing to put: styleData expects 1 from it, and the target's none
    // flag comes out as 1.
    IDataObject* data = styleData([](IDataObject* d) { return PutColorStyle(d, nullptr); }, nullptr);
    std::unique_ptr<QMimeData> mime(kvOleDragMimeData(data));
    EXPECT_TRUE(dragOver(mime.get()));
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"colour"});
    EXPECT_EQ(receiver.noColor, 1);
    mime.reset();
    data->Release();
}

TEST_F(StyleDrags, AStyleFileFromTheFileManagerIsTakenLikeADraggedStyle)
{
    ASSERT_EQ(receiver.Register(window, 0x1E), S_OK);
    CFillValue fill;
    fill.m_Color = CColor(RGB(250, 200, 0));
    const std::string file = scratch() + "/Sun.kms";
    ASSERT_EQ(SaveFillStyleFile(file.c_str(), &fill), 1);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    EXPECT_TRUE(dragOver(&mime));
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"fill"});
    // The name is whatever text came with the drag: here the desktop's own
    // text of the list, never a name of the style.
    EXPECT_EQ(receiver.name.find("Sun.kms") != std::string::npos, receiver.named);
    // A drawing file is no style.
    receiver.calls.clear();
    const std::string drawing = scratch() + "/Sun.kmf";
    // The copy has the very bytes of the style that was just accepted. Only the extension differs,
    // so the refusal must come from the file's name and not from its contents.
    writeFile(drawing, readFile(file));
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(QString::fromStdString(drawing))});
    sendDrag(window, QEvent::DragEnter, &other);
    EXPECT_FALSE(sendDrag(window, QEvent::DragMove, &other));
    EXPECT_FALSE(sendDrag(window, QEvent::Drop, &other));
    EXPECT_TRUE(receiver.calls.empty());
}

TEST_F(StyleDrags, AStyleDroppedOnAFolderLeavesAStyleFileThatLoads)
{
    CShadowValue shadow;
    shadow.m_nType = SHADOWVALUE_BRIGHTNESS;
    shadow.m_nBrightness = 35;
    IDataObject* data = styleData([&](IDataObject* d) { return PutShadowStyle(d, &shadow); }, "Dusk");
    std::unique_ptr<QMimeData> mime(kvOleDragMimeData(data));
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("text/uri-list")));
    // A uri-list ends its lines with CR LF, so the split can leave an empty last piece, which is
    // skipped to make the count of one exact.
    const QList<QUrl> urls = QUrl::fromStringList(QString::fromUtf8(mime->data(QStringLiteral("text/uri-list")))
                                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    ASSERT_EQ(urls.size(), 1);
    const std::string path = urls[0].toLocalFile().toStdString();
    // The file is named after the style: the attached name Dusk plus the style extension.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "Dusk.kms");
    StyleValue v{};
    ASSERT_EQ(LoadStyleFile(path.c_str(), &v), 1);
    EXPECT_EQ(v.kind, STYLEVALUE_SHADOW);
    // The object is untyped, and kind tells what it points to; the cast is right only for a
    // shadow. FreeStyleValue then disposes of what the load made.
    EXPECT_EQ(static_cast<CShadowValue*>(v.object)->m_nBrightness, 35);
    FreeStyleValue(&v);
    mime.reset();
    data->Release();
}

TEST_F(StyleDrags, RegistrationIsKeptOnceAndRevokingTwiceChangesNothing)
{
    receiver.Revoke(); // never registered
    EXPECT_EQ(receiver.Window(), nullptr);
    ASSERT_EQ(receiver.Register(window, STYLEVALUE_PEN), S_OK);
    HWND other = makeWindow();
    // A second registration reports success yet changes nothing: window and mask both stay those
    // of the first call until Revoke.
    EXPECT_EQ(receiver.Register(other, STYLEVALUE_FILL), S_OK); // ignored
    EXPECT_EQ(receiver.Window(), window);
    EXPECT_EQ(receiver.Mask(), UINT(STYLEVALUE_PEN));
    receiver.Revoke();
    receiver.Revoke();
    EXPECT_EQ(receiver.Window(), nullptr);
    EXPECT_EQ(receiver.Mask(), 0u);
    // A registration that fails keeps nothing.
    EXPECT_LT(receiver.Register(reinterpret_cast<HWND>(0x7777), STYLEVALUE_PEN), 0);
    EXPECT_EQ(receiver.Window(), nullptr);
    ASSERT_EQ(receiver.Register(other, STYLEVALUE_FILL), S_OK);
    receiver.Revoke();
    DestroyWindow(other);
}

TEST_F(StyleDrags, TheDropSourceDropsOnReleaseCancelsOnEscapeAndShowsItsCursor)
{
    struct Case {
        BOOL escape;
        DWORD keys;
        HRESULT answer;
    };
    // The button is looked at before the escape key. With the button up the answer is a drop even
    // if escape is set, as the last case shows; escape cancels only while the button is held.
    for (const Case& c : {Case{FALSE, MK_LBUTTON, S_OK}, Case{TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
                          Case{FALSE, 0, DRAGDROP_S_DROP}, Case{TRUE, 0, DRAGDROP_S_DROP}}) {
        auto* source = new CStyleDropSource(nullptr);
        source->AddRef();
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.answer) << c.escape << " " << c.keys;
        source->Release();
    }
    CColor red(RGB(255, 0, 0));
    HCURSOR cursor = MakeColorDragCursor(&red);
    ASSERT_NE(cursor, nullptr);
    auto* shows = new CStyleDropSource(cursor);
    shows->AddRef();
    // S_OK means the source has set its own cursor, which happens only over a target that takes
    // the drag. Elsewhere the default cursors are asked for, so the refusal sign can appear.
    EXPECT_EQ(shows->GiveFeedback(DROPEFFECT_COPY), S_OK);
    EXPECT_EQ(shows->GiveFeedback(DROPEFFECT_NONE), DRAGDROP_S_USEDEFAULTCURSORS);
    shows->Release();
    // The test made the cursor and destroys it, once the source that showed it has been released.
    DestroyDragCursor(cursor);
    auto* plain = new CStyleDropSource(nullptr);
    plain->AddRef();
    // Without a cursor of its own the source asks for the default even when a copy is possible.
    EXPECT_EQ(plain->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    plain->Release();
}

TEST_F(StyleDrags, StartersRefuseWhatTheyCannotDragAndADragOverNoTargetIsNone)
{
    CFillValue fill;
    // A fill value can be dragged as a fill or as a transparency; any pen role for it is refused.
    // A refusal returns 0, the same as a drag that ended on no target.
    EXPECT_EQ(DragFillStyle(&fill, STYLEREC_PEN, "x"), 0u);
    EXPECT_EQ(DragFillStyle(nullptr, STYLEREC_FILL, "x"), 0u);
    EXPECT_EQ(DragPenStyle(nullptr, nullptr), 0u);
    EXPECT_EQ(DragShadowStyle(nullptr, nullptr), 0u);
    // Here no target takes it: the drag ends with no effect.
    EXPECT_EQ(DragColor(nullptr, "nothing"), 0u);
    EXPECT_EQ(DragFillStyle(&fill, STYLEREC_FILL, nullptr), 0u);
}

// The cursor drawn at x into a 32-bit picture.
void drawCursor(HDC dc, HCURSOR cursor, int x)
{
    // Each cursor is drawn at 32 by 32. The caller steps by 40, which leaves eight white columns
    // between neighbours.
    DrawIconEx(dc, x, 0, cursor, 32, 32, 0, nullptr, DI_NORMAL);
}

TEST_F(StyleDrags, DragCursorsShowTheStyle)
{
    CFillValue fill;
    fill.m_Color = CColor(RGB(255, 0, 0));
    CLineValue dashed;
    dashed.m_dwPattern1 = dashed.m_dwPattern2 = 0xFF00FF00u;
    CShadowValue soft;
    CColor blue(RGB(0, 0, 255));
    // In the picture cursor i begins at column i * 40, so the order here fixes where the pixel
    // checks have to look: the fill at 0, the colour at 120.
    HCURSOR cursors[4] = {MakeFillDragCursor(&fill, STYLEREC_FILL), MakePenDragCursor(dashed.m_bNoPen),
                          MakeShadowDragCursor(soft.m_nType == SHADOWVALUE_NONE), MakeColorDragCursor(&blue)};
    for (HCURSOR c : cursors) ASSERT_NE(c, nullptr);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 4 * 40;
    // The negative height makes the rows run from the top down, as QImage expects; a positive one
    // would turn the picture over and the pixel checks would read the wrong rows.
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    // The former bitmap is kept to be selected again later, because a bitmap should not be deleted
    // while a device context holds it.
    HGDIOBJ old = SelectObject(dc, picture);
    const RECT all{0, 0, 4 * 40, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int i = 0; i < 4; ++i) drawCursor(dc, cursors[i], i * 40);
    // Drawing may still be queued, so it is flushed before the bits are read directly.
    GdiFlush();
    // QImage only wraps the bits it is given. The deep copy is what stays valid once DeleteObject
    // has freed the bitmap's memory.
    const QImage image = QImage(static_cast<const uchar*>(bits), 4 * 40, 32, QImage::Format_RGB32).copy();
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    // Enlarged for the saved picture only, without smoothing; the checks below read the image at
    // its original size.
    const QImage large = image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_TRUE(saveScreenshot(&large, "style_drag_cursors"));
    // The fill's swatch is red inside its frame, the colour's blue.
    EXPECT_EQ(image.pixel(21, 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(16, 1) & 0xFFFFFF, 0x000000u);
    // Column 3 * 40 + 21 = 141 lies in the fourth cell. The mask drops the top byte, which carries
    // no colour.
    EXPECT_EQ(image.pixel(3 * 40 + 21, 25) & 0xFFFFFF, 0x0000FFu);
    for (HCURSOR c : cursors) DestroyDragCursor(c);
}

} // namespace

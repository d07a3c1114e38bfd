// Drag-and-drop: the MIME data a drag offers (with a described file as a
// URI list written on request), the drag itself, and drop targets fed by
// the desktop's drag events.
#include "kv_test_ole_data.h"
#include "kv_test_scratch.h"

#include "win/ole.h"
#include "win/ole_testing.h"
#include "win/shell.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace oletest;

namespace {

// Builds data objects on the stack, wraps them with kvOleDragMimeData and checks the MIME types,
// the written files and the reference counts that result. DoDragDrop is then run against two drop
// sources, one that cancels and one that sets a cursor. For the receiving side a fixture registers
// a Target on a window and sends Qt drag events straight to a widget, and the target's record
// shows what came through. The data objects and the target live on the stack, so references taken
// on them have to be given back before they go out of scope.
std::string Descriptor(const std::string& name, DWORD size, DWORD flags = FD_FILESIZE)
{
    // A FILEGROUPDESCRIPTORA with one entry: a 4-byte count, then a 332-byte FILEDESCRIPTORA.
    // Counted from the start of the block, the flags are at 4, the high half of the size at 68
    // (left zero), the low half at 72 and the name at 76.
    std::string d(336, '\0');
    const DWORD count = 1;
    std::memcpy(d.data(), &count, 4);
    std::memcpy(d.data() + 4, &flags, 4);
    std::memcpy(d.data() + 72, &size, 4);
    // The name field has 260 bytes; copying at most 259 keeps its last byte zero, so even an
    // overlong name ends.
    std::memcpy(d.data() + 76, name.data(), std::min<size_t>(name.size(), 259));
    return d;
}

// The stated size goes into the descriptor apart from the real bytes, so a test can state fewer or
// more than the contents hold.
void OfferFile(MadeData& data, const std::string& name, const std::string& bytes, DWORD stated)
{
    data.OfferBlock(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileGroupDescriptor")), Descriptor(name, stated));
    data.OfferBlock(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileContents")), bytes);
}

std::string FileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string, which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DragMime, FormatsTravelAsTheirTypesMadeWhenAsked)
{
    MadeData data;
    // The explicit length of 8 keeps the terminating zero in the block; built from the literal
    // alone, the string would stop after the 7 letters.
    data.OfferBlock(CF_TEXT, std::string("dragged\0", 8));
    data.OfferBlock(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("KMF4{65F2E155-0799-4ebd-866A-4B63312348C9}")),
                    "\x09\x08");
    // Declared after the data object, so that it is destroyed first, while the object it refers to
    // still exists.
    std::unique_ptr<QMimeData> mime(kvOleDragMimeData(&data));
    ASSERT_NE(mime, nullptr);
    const QStringList types = mime->formats();
    EXPECT_TRUE(types.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(types.contains(QStringLiteral("application/x-kavren-drawing")));
    EXPECT_FALSE(types.contains(QStringLiteral("text/uri-list")));
    // Listing the types must not fetch any data; the text is made only when text() asks for it
    // below.
    EXPECT_EQ(data.Asked(CF_TEXT), 0);
    EXPECT_EQ(mime->text(), QStringLiteral("dragged"));
    EXPECT_EQ(mime->data(QStringLiteral("application/x-kavren-drawing")), QByteArray("\x09\x08"));
    // One reference is the test's own and one belongs to the MIME data, which gives it back when
    // it is destroyed.
    EXPECT_EQ(data.refs, 2);
    mime.reset();
    EXPECT_EQ(data.refs, 1);
}

TEST(DragMime, ADescribedFileIsWrittenIntoAPrivateFolderWhenAskedFor)
{
    MadeData data;
    // A name from elsewhere cannot climb out of the folder.
    OfferFile(data, "../../plan.kmf", "0123456789", 6);
    std::unique_ptr<QMimeData> mime(kvOleDragMimeData(&data));
    ASSERT_TRUE(mime->formats().contains(QStringLiteral("text/uri-list")));
    const CLIPFORMAT contents = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileContents"));
    // The URI list is announced from the descriptor alone, with the contents still unread.
    EXPECT_EQ(data.Asked(contents), 0);
    const QList<QUrl> urls = mime->urls();
    ASSERT_EQ(urls.size(), 1);
    const std::string path = urls[0].toLocalFile().toStdString();
    // Only the last part of "../../plan.kmf" survives, so the file lands directly in the drag's
    // folder.
    EXPECT_EQ(path.substr(path.rfind('/')), "/plan.kmf");
    // The stated size, never more than the contents hold.
    EXPECT_EQ(FileText(path), "012345");
    struct stat folder {};
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &folder), 0);
    // Only the owner may list, enter or change the folder.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Written once for the drag.
    EXPECT_EQ(mime->urls(), urls);
    // The second urls() call gave the same list without fetching the contents again.
    EXPECT_EQ(data.Asked(contents), 1);

    MadeData longer;
    // The opposite case to the first file: 4000 bytes are stated but only 2 exist, and the name
    // starts with dots, which are stripped so that the file is not hidden.
    OfferFile(longer, "...hidden.kms", "ab", 4000);
    std::unique_ptr<QMimeData> second(kvOleDragMimeData(&longer));
    const std::string other = second->urls().value(0).toLocalFile().toStdString();
    EXPECT_EQ(other.substr(other.rfind('/')), "/hidden.kms");
    EXPECT_EQ(FileText(other), "ab");
    // Each drag gets a folder of its own, so files of the same name from two drags cannot collide.
    EXPECT_NE(other.substr(0, other.rfind('/')), path.substr(0, path.rfind('/')));
}

// A source that cancels the first time it is asked. Its reference counts are constants and Release
// deletes nothing, because the test keeps it on the stack.
class GiveUpSource final : public IDropSource {
public:
    HRESULT answer = DRAGDROP_S_CANCEL;
    int asked = 0;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContinueDrag(BOOL, DWORD) override
    {
        ++asked;
        return answer;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

TEST(DoDragDrop, AnEndedOrRefusedDragReportsCancel)
{
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("x\0", 2));
    GiveUpSource source;
    // 77 is none of the values expected back, so the check for DROPEFFECT_NONE proves that the
    // call wrote the result even though the drag was cancelled.
    DWORD effect = 77;
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(source.asked, 1);
    // With no effect allowed a drag could never end in a drop, so it is refused as a bad argument,
    // as is a null data object.
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_NONE, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
    HRESULT away = S_OK;
    // The join comes before the result is read, so the two threads never touch it at the same
    // time. A drag begun off the main thread is refused with E_UNEXPECTED.
    std::thread([&] { away = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect); }).join();
    EXPECT_EQ(away, E_UNEXPECTED);
    // Neither the cancelled drag nor the refused ones may keep a reference to the data.
    EXPECT_EQ(data.refs, 1);
}

// A source with a cursor of its own, set when it is asked for feedback.
class CursorSource final : public IDropSource {
public:
    HCURSOR cursor = nullptr;
    // The effects passed to GiveFeedback, in call order; the test reads the order as well as the
    // values.
    std::vector<DWORD> asked;
    int escapes = 0;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Escape is looked at first and wins over the buttons. Otherwise the drag goes on while the
    // left button is held, and letting go means drop.
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (escape) {
            ++escapes;
            return DRAGDROP_S_CANCEL;
        }
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    // Sets its own cursor only when the effect includes copy. A pure move has no copy bit, so it
    // is left to the default cursors.
    STDMETHODIMP GiveFeedback(DWORD effect) override
    {
        asked.push_back(effect);
        if (!(effect & DROPEFFECT_COPY)) return DRAGDROP_S_USEDEFAULTCURSORS;
        SetCursor(cursor);
        return S_OK;
    }
};

TEST(DoDragDrop, TheSourcesCursorIsTakenForItsEffectsAndTheCursorComesBack)
{
    // One bit per pixel: 32 pixels make 4 bytes a row, times 16 rows. An AND mask of zeros with an
    // XOR mask of ones gives a solid white cursor.
    const BYTE andPlane[4 * 16] = {};
    BYTE xorPlane[4 * 16];
    std::memset(xorPlane, 0xFF, sizeof xorPlane);
    CursorSource source;
    source.cursor = CreateCursor(nullptr, 3, 5, 32, 16, andPlane, xorPlane);
    ASSERT_NE(source.cursor, nullptr);
    QImage image;
    int hotX = -1, hotY = -1;
    ASSERT_TRUE(kvCursorImage(source.cursor, &image, &hotX, &hotY));
    EXPECT_EQ(image.size(), QSize(32, 16));
    EXPECT_EQ(hotX, 3);
    EXPECT_EQ(hotY, 5);
    // A stock cursor has no image to hand out, so the call reports false for it.
    EXPECT_FALSE(kvCursorImage(LoadCursorA(nullptr, IDC_ARROW), &image, &hotX, &hotY));

    HCURSOR before = LoadCursorA(nullptr, IDC_ARROW);
    // Puts a known cursor in place, so that the check after the drag can tell whether it came
    // back.
    SetCursor(before);
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("x\0", 2));
    DWORD effect = 77;
    // This platform's drags end at once; the source was asked for the
    // cursor of each allowed effect before the drag began.
    DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    // At least two, since later feedback calls during the drag may add more; only the first two
    // are fixed.
    ASSERT_GE(source.asked.size(), 2u);
    // The effects are asked about one at a time, copy and then move, not as the combined mask that
    // was passed in.
    EXPECT_EQ(source.asked[0], DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(source.asked[1], DWORD(DROPEFFECT_MOVE));
    // GiveFeedback called SetCursor for the copy effect, so this holds only if the drag puts the
    // earlier cursor back.
    EXPECT_EQ(GetCursor(), before);
    // Destroyed last, once it is no longer the current cursor.
    DestroyCursor(source.cursor);
}

// Records what the drag tells it and answers with its effect.
class Target final : public IDropTarget {
public:
    // Masked into the offered effects, so the target can only narrow them: copy and move offered
    // (3) with copy here (1) leaves copy.
    DWORD answer = DROPEFFECT_COPY;
    std::vector<std::string> calls;
    POINT last{};
    DWORD keys = 0;
    // Kept without AddRef, so it may be dereferenced only while the drag still holds the object;
    // afterwards it is good for nothing but comparison.
    IDataObject* seen = nullptr;
    std::string text, file;

    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD k, POINTL point, DWORD* effect) override
    {
        calls.push_back("enter");
        seen = data;
        last = point;
        keys = k;
        *effect &= answer;
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD, POINTL point, DWORD* effect) override
    {
        calls.push_back("over");
        last = point;
        *effect &= answer;
        return S_OK;
    }
    STDMETHODIMP DragLeave() override
    {
        calls.push_back("leave");
        return S_OK;
    }
    // Reads the data during the call and keeps only strings, so nothing depends on the data object
    // once the drop returns.
    STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override
    {
        calls.push_back("drop");
        last = point;
        FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m{};
        if (data->GetData(&f, &m) == S_OK) {
            // Cuts at the first zero, since a block may carry a terminator and padding; without a
            // zero the whole block is taken.
            text = BytesOf(m.hGlobal).substr(0, BytesOf(m.hGlobal).find('\0'));
            ReleaseStgMedium(&m);
        }
        f.cfFormat = CF_HDROP;
        if (data->GetData(&f, &m) == S_OK) {
            char name[512] = {};
            // Index 0xFFFFFFFF asks for the number of files. The name is read only when there is
            // exactly one; otherwise the zeroed buffer gives an empty string.
            if (DragQueryFileA(static_cast<HDROP>(m.hGlobal), 0xFFFFFFFFu, nullptr, 0) == 1)
                DragQueryFileA(static_cast<HDROP>(m.hGlobal), 0, name, sizeof name);
            file = name;
            ReleaseStgMedium(&m);
        }
        *effect &= answer;
        return S_OK;
    }
    // Starts at 1 for the test's own hold. Release never deletes, so a count left too high shows
    // up in TearDown.
    LONG refs = 1;
};

class DropTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = MakeWindow();
        Drain();
        widget = kvWidgetOfWindow(window);
        ASSERT_NE(widget, nullptr);
        ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    }
    void TearDown() override
    {
        // Revoking must give back the reference that registration took, and it is done while the
        // window still exists.
        RevokeDragDrop(window);
        EXPECT_EQ(target.refs, 1);
        DestroyWindow(window);
        Drain();
    }
    // Sends a drag's events to a widget as the desktop's drag would.
    bool Send(QWidget* to, QEvent::Type type, const QMimeData* mime, QPoint at = QPoint(30, 40))
    {
        if (type == QEvent::DragEnter) {
            // Shift and the left button are held on enter only, which is what the target's
            // recorded key state is compared with. sendEvent delivers at once, so the event can
            // live on the stack and be read right after.
            QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::ShiftModifier);
            QApplication::sendEvent(to, &e);
            return e.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(to, &e);
            return e.isAccepted();
        }
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent e;
            QApplication::sendEvent(to, &e);
            // A leave has no answer to report, so this result says nothing about the target.
            return true;
        }
        QDropEvent e(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
        // Acceptance alone is not enough: the drop must also have settled on copy out of the copy
        // and move offered.
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
    HWND window = nullptr;
    QWidget* widget = nullptr;
    Target target;
};

TEST_F(DropTargets, RegistrationIsCheckedAndCounted)
{
    // The test's own reference and the one the registration holds.
    EXPECT_EQ(target.refs, 2);
    EXPECT_TRUE(widget->acceptDrops());
    // A window takes one target at a time; a refused registration must not add a reference either,
    // or the count in TearDown would be off.
    EXPECT_EQ(RegisterDragDrop(window, &target), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x7777), &target), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RegisterDragDrop(window, nullptr), E_INVALIDARG);
    HWND other = MakeWindow(WS_POPUP);
    EXPECT_EQ(RevokeDragDrop(other), DRAGDROP_E_NOTREGISTERED);
    DestroyWindow(other);
}

TEST_F(DropTargets, ADesktopDragArrivesAsADataObjectWithItsFiles)
{
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    std::string folder = (KvTestScratch() / "kvdrop-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // The space in the name checks that URL encoding is undone before the path reaches the target.
    const std::string path = std::string(folder) + "/site plan.kmf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // drag begins.
    std::ofstream(path) << "x";
    QMimeData mime;
    mime.setText(QStringLiteral("from a text editor"));
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});

    EXPECT_TRUE(Send(widget, QEvent::DragEnter, &mime));
    // Qt gives positions within the widget, while a drop target expects screen coordinates.
    const QPoint screen = widget->mapToGlobal(QPoint(30, 40));
    EXPECT_EQ(target.last.x, screen.x());
    EXPECT_EQ(target.last.y, screen.y());
    EXPECT_EQ(target.keys, static_cast<DWORD>(MK_LBUTTON | MK_SHIFT));
    ASSERT_NE(target.seen, nullptr);
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(target.seen->QueryGetData(&files), S_OK);
    EXPECT_TRUE(Send(widget, QEvent::DragMove, &mime, QPoint(50, 60)));
    EXPECT_TRUE(Send(widget, QEvent::Drop, &mime, QPoint(50, 60)));
    // A drop ends the drag by itself; no leave follows it.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.text, "from a text editor");
    EXPECT_EQ(target.file, path);

    // A target that takes nothing where the drag is refuses it there, and
    // hears when it leaves.
    target.answer = DROPEFFECT_NONE;
    // The answer to the enter is left unchecked; the refusal is tested on the move.
    Send(widget, QEvent::DragEnter, &mime);
    EXPECT_FALSE(Send(widget, QEvent::DragMove, &mime));
    Send(widget, QEvent::DragLeave, &mime);
    EXPECT_EQ(target.calls.back(), "leave");
    // The file goes first, because rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST_F(DropTargets, ADragFromThisProcessHandsTheTargetTheDraggedObject)
{
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("inside\0", 7));
    std::unique_ptr<QMimeData> mime(kvOleDragMimeData(&data));
    // Over a child window: the registered parent takes it.
    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, window, 10, 10, 100, 80);
    Drain();
    QWidget* inner = kvWidgetOfWindow(child);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(Send(inner, QEvent::DragEnter, mime.get()));
    // The very same pointer, not a wrapper: a drag from within the process is recognised and its
    // own data object is passed through.
    EXPECT_EQ(target.seen, static_cast<IDataObject*>(&data));
    EXPECT_TRUE(Send(inner, QEvent::Drop, mime.get()));
    EXPECT_EQ(target.text, "inside");
    DestroyWindow(child);
    // The MIME data holds a reference, so it has to go before the count can be back to 1.
    mime.reset();
    EXPECT_EQ(data.refs, 1);
}

} // namespace

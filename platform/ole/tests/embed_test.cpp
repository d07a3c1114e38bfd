// Embedded objects below the framework: the class stream of a storage, the
// refusals of object creation, and the menu descriptor that sends the
// commands of an object's menu groups to the object's window.
#include "kv_test_ole_data.h"

#include "win/com.h"
#include "win/ole.h"
#include "win/ole_embed.h"

#include <vector>

using namespace oletest;

namespace {

// Exercises OLE embedding on a real storage kept in memory: its class is written, read back and
// damaged, and object creation is asked for things it must refuse. The class id here is one that
// no server is registered for. The menu part needs no storage; it joins a frame and an object
// window through a menu descriptor, sends messages to the frame and compares what each window
// procedure recorded.
KV_GUID(CLSID_EmbedNowhere, 0x7A0C4E10, 0x1B2D, 0x4E3F, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8);

// Gives each test an empty storage on growing global memory. The storage sits on top of the lock
// bytes, so the two are made in that order and released in the reverse.
class EmbedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // TRUE hands the memory block to the lock bytes, which free it on their last release.
        ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
                  S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when either pointer may still be
        // null.
        if (storage) storage->Release();
        if (bytes) bytes->Release();
        OleUninitialize();
    }
    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
};

TEST_F(EmbedTest, AStorageNamesItsClass)
{
    CLSID read{};
    ASSERT_EQ(ReadClassStg(storage, &read), S_OK);
    // A storage without a class is not an error: the read succeeds and gives the null class.
    EXPECT_EQ(read, CLSID_NULL);
    ASSERT_EQ(WriteClassStg(storage, CLSID_EmbedNowhere), S_OK);
    ASSERT_EQ(ReadClassStg(storage, &read), S_OK);
    EXPECT_EQ(read, CLSID_EmbedNowhere);
}

TEST_F(EmbedTest, ADamagedClassStreamIsAnErrorNotAClass)
{
    ASSERT_EQ(WriteClassStg(storage, CLSID_EmbedNowhere), S_OK);
    // Cut to three bytes, under its own name.
    IEnumSTATSTG* e = nullptr;
    // The stream's name is looked up instead of written out here. The storage was empty before
    // WriteClassStg, so the test takes the first element to be the class stream.
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &e), S_OK);
    STATSTG st{};
    ULONG got = 0;
    ASSERT_EQ(e->Next(1, &st, &got), S_OK);
    e->Release();
    IStream* stream = nullptr;
    ASSERT_EQ(storage->OpenStream(st.pwcsName, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
    // The enumerator allocated the name for the caller, who frees it once OpenStream has used it.
    CoTaskMemFree(st.pwcsName);
    ULARGE_INTEGER three;
    // A class id takes 16 bytes, so three cannot hold one.
    three.QuadPart = 3;
    ASSERT_EQ(stream->SetSize(three), S_OK);
    // The stream was opened for exclusive use and has to be closed before ReadClassStg opens it
    // again.
    stream->Release();
    // Starts as the class that was written, so the null afterwards shows that a failed read clears
    // the result.
    CLSID read = CLSID_EmbedNowhere;
    EXPECT_EQ(ReadClassStg(storage, &read), STG_E_READFAULT);
    EXPECT_EQ(read, CLSID_NULL);
}

TEST_F(EmbedTest, ObjectsOfNoServerAndDataOfNoObjectAreRefused)
{
    // A non-null pointer that is never followed; it makes the clearing of the result on failure
    // visible.
    IOleObject* object = reinterpret_cast<IOleObject*>(this);
    EXPECT_EQ(OleCreate(CLSID_EmbedNowhere, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage,
                        reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // A storage that names no class loads nothing.
    EXPECT_EQ(OleLoad(storage, IID_IOleObject, nullptr, reinterpret_cast<void**>(&object)), REGDB_E_CLASSNOTREG);

    MadeData text;
    text.OfferBlock(CF_TEXT, "words");
    // S_FALSE is a success code, so SUCCEEDED would take this "no" for a "yes"; the exact value
    // has to be compared.
    EXPECT_EQ(OleQueryCreateFromData(&text), S_FALSE);
    EXPECT_EQ(OleQueryLinkFromData(&text), S_FALSE);
    EXPECT_EQ(OleCreateFromData(&text, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage,
                                reinterpret_cast<void**>(&object)),
              OLE_E_STATIC);
    // Bytes that are no storage.
    MadeData junk;
    junk.OfferBlock(CLIPFORMAT(RegisterClipboardFormatA(CFSTR_EMBEDDEDOBJECT)), "not a storage at all");
    // The query goes by the offered format alone and says yes; the bytes are looked at only when
    // creation tries to open them as a storage.
    EXPECT_EQ(OleQueryCreateFromData(&junk), S_OK);
    EXPECT_EQ(OleCreateFromData(&junk, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage,
                                reinterpret_cast<void**>(&object)),
              STG_E_INVALIDHEADER);
    MadeData link;
    link.OfferBlock(CLIPFORMAT(RegisterClipboardFormatA(CFSTR_LINKSOURCE)), "link");
    EXPECT_EQ(OleQueryLinkFromData(&link), S_OK);
}

// ---- menu descriptors ---------------------------------------------------------------------------------------------

std::vector<UINT> g_frameCommands, g_objectCommands;
// Window procedures are plain functions with no access to a test's locals, so what they receive is
// gathered in globals.
std::vector<HMENU> g_objectPopups;

// Notes the command id from the low word and then goes on to the default handling. A command
// routed to the object never gets this far.
LRESULT CALLBACK frameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND) g_frameCommands.push_back(LOWORD(w));
    return DefWindowProcA(h, m, w, l);
}

LRESULT CALLBACK objectProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND) g_objectCommands.push_back(LOWORD(w));
    if (m == WM_INITMENUPOPUP) g_objectPopups.push_back(reinterpret_cast<HMENU>(w));
    return DefWindowProcA(h, m, w, l);
}

HWND window(const char* cls, WNDPROC proc)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return CreateWindowExA(0, cls, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
}

// Once appended to a menu the popup belongs to it, so destroying the shared menu destroys the
// popups as well.
HMENU popup(UINT id)
{
    HMENU p = CreatePopupMenu();
    AppendMenuA(p, MF_STRING, id, "item");
    return p;
}

TEST(MenuDescriptor, TheObjectsGroupsReachTheObjectAndTheRestTheFrame)
{
    HWND frame = window("KvEmbedFrame", frameProc);
    HWND object = window("KvEmbedObject", objectProc);
    // File | Edit Shape | (none) | Window | (none) | Help: the object's are 1, 3 and 5.
    HMENU shared = CreateMenu();
    HMENU file = popup(100), edit = popup(200), shape = popup(210), win = popup(300), help = popup(500);
    for (HMENU p : {file, edit, shape, win, help})
        AppendMenuA(shared, MF_POPUP, reinterpret_cast<UINT_PTR>(p), "popup");
    // Counts of popups per group, where groups 0, 2 and 4 are the frame's and 1, 3 and 5 the
    // object's. Taken left to right, file falls in group 0, edit and shape in 1, win in 4 and help
    // in 5; the widths add up to the 5 popups.
    OLEMENUGROUPWIDTHS widths{{1, 2, 0, 0, 1, 1}};
    HOLEMENU descriptor = OleCreateMenuDescriptor(shared, &widths);
    ASSERT_NE(descriptor, nullptr);
    ASSERT_EQ(OleSetMenuDescriptor(descriptor, frame, object, nullptr, nullptr), S_OK);

    for (UINT id : {100u, 200u, 210u, 300u, 500u}) SendMessageA(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    // An accelerator's command goes the same way; a control's stays with the frame.
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(500, 1), 0);
    // A non-zero lParam marks a control's notification, so id 200 stays with the frame here
    // although the menu command 200 went to the object.
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), reinterpret_cast<LPARAM>(object));
    // 500 comes twice, once from the menu and once from the accelerator.
    EXPECT_EQ(g_objectCommands, (std::vector<UINT>{200, 210, 500, 500}));
    EXPECT_EQ(g_frameCommands, (std::vector<UINT>{100, 300, 200}));
    // The low word of lParam is the popup's position in the bar: 2 is shape, in an object group,
    // and 3 is win, in a frame group.
    SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(shape), 2);
    SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(win), 3);
    EXPECT_EQ(g_objectPopups, (std::vector<HMENU>{shape}));

    // Taken off: everything is the frame's again.
    ASSERT_EQ(OleSetMenuDescriptor(nullptr, frame, nullptr, nullptr, nullptr), S_OK);
    // Both records are emptied so that the next command is judged alone.
    g_frameCommands.clear();
    g_objectCommands.clear();
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(200, 0), 0);
    EXPECT_EQ(g_frameCommands, (std::vector<UINT>{200}));
    EXPECT_TRUE(g_objectCommands.empty());

    // A block that is no descriptor is refused.
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 2);
    EXPECT_EQ(OleSetMenuDescriptor(small, frame, object, nullptr, nullptr), E_INVALIDARG);
    GlobalFree(small);
    // The frame let go of the descriptor above, so nothing still routes by it when it is
    // destroyed.
    OleDestroyMenuDescriptor(descriptor);
    DestroyMenu(shared);
    DestroyWindow(object);
    DestroyWindow(frame);
}

} // namespace

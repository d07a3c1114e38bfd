// Drawings made, opened and saved through the program's document template:
// the child frame with its splitter, the native save under any name, the
// messages of failed opens and saves, the view notifications' routing, and
// files dropped on the frame and on a drawing's canvas.
#include "drawing_env.h"

using namespace kdrawtest;

TEST(Document, NewDrawingsAreNumberedAndShowASplitterOfDrawingViews)
{
    frame();
    // A plain start makes the first drawing.
    CDocument* started = docTemplate().GetFirstDocument();
    // The frame alone has to have led to a drawing, as newDrawing() has not been called yet.
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->GetTitle().str(), "Document1");
    CExeDoc* first = newDrawing();
    ASSERT_NE(first, nullptr);
    CExeDoc* second = newDrawing();
    ASSERT_NE(second, nullptr);
    const std::string a = first->GetTitle().str(), b = second->GetTitle().str();
    // rfind with position 0 matches only at the start of the title. It has to hold before the
    // number is read, because std::stoi throws on text without digits.
    ASSERT_EQ(a.rfind("Document", 0), 0u) << a;
    ASSERT_EQ(b.rfind("Document", 0), 0u) << b;
    // substr(8) skips the eight letters of "Document", so "Document3" gives 3. The two numbers are
    // compared with each other, not with fixed values, which keeps the check independent of how
    // many drawings came before.
    EXPECT_EQ(std::stoi(b.substr(8)), std::stoi(a.substr(8)) + 1);
    for (CExeDoc* doc : {first, second}) {
        EXPECT_NE(doc->CoreDocument(), nullptr);
        EXPECT_FALSE(doc->IsModified());
        CChildFrame* child = frameOf(doc);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->HasSplitter());
        // A new splitter has a single pane, hence one view. More views come with splitting.
        ASSERT_EQ(doc->GetViews().size(), 1u);
        auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view->CoreView(), nullptr);
        EXPECT_TRUE(view->Canvas().IsWindowVisible());
    }
    // The second is the active one, and with it the core's active document.
    EXPECT_EQ(frame().TrackedDocument(), second);
    screenshot(frame().m_hWnd, "document-new-two");
    closeDocument(second);
    // The frame has to let go of a closed drawing. The pointer is only compared here, not
    // followed, since the document may be gone.
    EXPECT_NE(frame().TrackedDocument(), second);
    closeDocument(first);
    EXPECT_NE(frame().TrackedDocument(), first);
}

TEST(Document, ADocumentMadeWithoutAFileAndNotShownHasOneViewAndNoSplitter)
{
    frame();
    // A null name asks for a new, empty document, and FALSE asks for it not to be shown. In this
    // program that second argument also decides that the child frame goes without a splitter.
    CDocument* doc = docTemplate().OpenDocumentFile(nullptr, FALSE);
    ASSERT_NE(doc, nullptr);
    drain();
    CChildFrame* child = frameOf(doc);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->HasSplitter());
    EXPECT_EQ(doc->GetViews().size(), 1u);
    closeDocument(doc);
    // The flag lasts one open only.
    CExeDoc* next = newDrawing();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(frameOf(next)->HasSplitter());
    closeDocument(next);
}

TEST(Document, SplitBoxesShowOnlyWhereAnotherSplitIsPossible)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CExeSplitterWnd& splitter = frameOf(doc)->Splitter();
    // Gives the horizontal and vertical box of a pane as 1 or 0. A pane that is no drawing view
    // gives -1 and -1, so the comparison fails instead of a null pointer being used.
    auto boxes = [&](int row, int col) {
        auto* v = dynamic_cast<CExeView*>(splitter.GetPane(row, col));
        return v ? std::pair<int, int>(v->HorzSplitBoxShown(), v->VertSplitBoxShown()) : std::pair<int, int>(-1, -1);
    };
    EXPECT_EQ(boxes(0, 0), std::make_pair(1, 1));
    int width = 0, min = 0;
    // The full width is read before the split, to be compared with the left half afterwards.
    splitter.GetColumnInfo(0, width, min);
    splitter.SplitInHalf(TRUE);
    drain();
    ASSERT_EQ(splitter.GetColumnCount(), 2);
    int left = 0;
    splitter.GetColumnInfo(0, left, min);
    // One pixel of tolerance covers an odd width: 801 may give 400 or 401.
    EXPECT_NEAR(left, width / 2, 1);
    EXPECT_EQ(boxes(0, 0), std::make_pair(0, 0));
    // With two columns no further column is possible, but a split into rows still is. One box
    // offers it, on the right pane, and the left pane shows none.
    EXPECT_EQ(boxes(0, 1), std::make_pair(0, 1));
    // Every pane is a view of the one document on the splitter.
    auto* right = dynamic_cast<CExeView*>(splitter.GetPane(0, 1));
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->GetDocument(), doc);
    EXPECT_EQ(right->Splitter(), &splitter);
    EXPECT_NE(right->CoreView(), nullptr);
    // TRUE split into columns, FALSE splits into rows. Both together make the 2 by 2 panes, after
    // which no box is left.
    splitter.SplitInHalf(FALSE);
    drain();
    ASSERT_EQ(splitter.GetRowCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(boxes(r, c), std::make_pair(0, 0)) << r << "," << c;
    // Each pane has a view of its own on the document, so 2 rows of 2 columns make 4.
    EXPECT_EQ(doc->GetViews().size(), 4u);
    screenshot(frame().m_hWnd, "document-split-2x2");
    closeDocument(doc);
}

TEST(Document, ChildFramesStayAtLeast150PixelsSquare)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // The structure starts zeroed and the message is sent directly, so the sizes found in it can
    // come only from the child frame's own handling.
    MINMAXINFO info{};
    frameOf(doc)->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, kChildMinSize);
    EXPECT_EQ(info.ptMinTrackSize.y, kChildMinSize);
    closeDocument(doc);
}

TEST(Document, ANativeSaveMarksCleanAndReopensToTheSameObjects)
{
    frame();
    const std::string dir = freshFolder("save-native");
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}, {40000, 5000, 60000, 45000}, {10000, 30000, 25000, 50000}});
    // Pages, objects and bounds are taken before the save, as the measure for the reopened
    // drawing.
    const Shape made = shapeOf(doc);
    EXPECT_EQ(made.objects, 3);
    EXPECT_TRUE(doc->IsModified());
    const std::string path = dir + "/three.kmf";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    EXPECT_FALSE(doc->IsModified()) << "the core's callback marks a native save clean";
    EXPECT_EQ(doc->GetPathName().str(), path);
    // Closed before the file is opened again, so the second drawing has to come from the file and
    // not from the document in memory.
    closeDocument(doc);

    auto* again = dynamic_cast<CExeDoc*>(docTemplate().OpenDocumentFile(path.c_str()));
    ASSERT_NE(again, nullptr);
    drain();
    EXPECT_TRUE(frameOf(again)->HasSplitter());
    const Shape read = shapeOf(again);
    EXPECT_EQ(read.pages, made.pages);
    EXPECT_EQ(read.objects, 3);
    // The bounds have to match exactly: saving and reading may not round the coordinates.
    EXPECT_TRUE(EqualRect(&read.bounds, &made.bounds));
    EXPECT_FALSE(again->IsModified());
    // Gives the window time to paint, since the next checks read pixels from the canvas.
    pumpFor(300);
    // The reopened drawing shows: inside the first rectangle its fill, beside it the page.
    auto* view = dynamic_cast<CExeView*>(again->GetViews().front());
    ASSERT_NE(view, nullptr);
    // The point 15000, 10000 lies within the first rectangle, which spans 1000 to 30000 across and
    // 1000 to 20000 down. The next point, at 35000 across, falls in the gap before the second
    // rectangle starts at 40000.
    EXPECT_EQ(canvasPixel(view, {15000, 10000}), QColor(120, 200, 240));
    EXPECT_EQ(canvasPixel(view, {35000, 25000}), QColor(Qt::white));
    screenshot(frame().m_hWnd, "document-reopened");
    closeDocument(again);
}

TEST(Document, ASaveUnderAnotherNameWritesTheNativeFormatThereAndStaysModified)
{
    frame();
    const std::string dir = freshFolder("save-other");
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    const std::string native = dir + "/copy.kmf", other = dir + "/copy.bak";
    // OnSaveDocument is called directly, without DoSave around it. A name with another extension
    // gets the file written, but the drawing still counts as unsaved.
    ASSERT_TRUE(doc->OnSaveDocument(other.c_str()));
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->OnSaveDocument(native.c_str()));
    // Only the two named files: the intermediate is gone.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"copy.bak", "copy.kmf"}));
    const std::string a = bytesOf(other), b = bytesOf(native);
    // Needed before the comparison: two empty files would otherwise compare equal.
    ASSERT_GE(a.size(), 8u);
    // Only the first eight bytes are compared. They show the format, while the rest of two
    // separate saves need not be the same.
    EXPECT_EQ(a.substr(0, 8), b.substr(0, 8)) << "the .bak file holds a native drawing";
    closeDocument(doc);
    // It opens as a drawing.
    auto* back = dynamic_cast<CExeDoc*>(docTemplate().OpenDocumentFile(native.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(shapeOf(back).objects, 1);
    closeDocument(back);
}

// The intermediate of a save under another name is only a name until the
// core's writer puts the drawing there: a save killed before leaves nothing.
TEST(Document, TheIntermediateOfASaveUnderAnotherNameIsOnlyAName)
{
    const std::string dir = freshFolder("intermediate");
    // The same target is asked for twice, and no file is made in between. The names still have to
    // differ, so they cannot depend on finding the first one on disk.
    const std::string a = MakeNativeTemporary(dir + "/copy.bak"), b = MakeNativeTemporary(dir + "/copy.bak");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The name sits in the target's own folder, where a rename stays within one file system, and
    // starts with a dot, which hides it from plain listings.
    EXPECT_EQ(a.rfind(dir + "/.", 0), 0u) << a;
    EXPECT_TRUE(HasNativeExtension(a)) << a;
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST(Document, AFailedSaveTellsAndLeavesTheExistingFileAndNoTemporary)
{
    frame();
    const std::string dir = freshFolder("save-fails");
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    // A target the written file cannot be renamed over.
    const std::string blocked = dir + "/folder.bak";
    ::mkdir(blocked.c_str(), 0755);
    // A file inside keeps the folder from being empty, so neither a rename nor a plain rmdir can
    // clear it out of the way.
    const std::string keep = blocked + "/inside.txt";
    {
        std::ofstream(keep) << "user data";
    }
    {
        Messages m;
        EXPECT_FALSE(doc->DoSave(blocked.c_str()));
        EXPECT_TRUE(m.saw("Error saving document to file.")) << (m.texts.empty() ? "" : m.texts.front());
    }
    // The listing has to show the folder alone: the intermediate file is removed after the failure
    // too.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"folder.bak"}));
    EXPECT_EQ(bytesOf(keep), "user data");
    // A failed save must not give the drawing the name it could not be saved under.
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    // Root ignores permission bits, so the save would succeed and the test would fail for the
    // wrong reason.
    if (::geteuid() != 0) {
        // A read-only folder keeps its file byte for byte.
        const std::string ro = freshFolder("save-readonly");
        // The file itself stays writable and only its folder is closed. A save that wrote straight
        // into the old file would therefore get through and change it, which the byte comparison
        // would show.
        const std::string existing = ro + "/old.bak";
        {
            std::ofstream(existing) << "the user's file";
        }
        ::chmod(ro.c_str(), 0555);
        Messages m;
        EXPECT_FALSE(doc->DoSave(existing.c_str()));
        EXPECT_TRUE(m.saw("Error saving document to file."));
        ::chmod(ro.c_str(), 0755);
        EXPECT_EQ(bytesOf(existing), "the user's file");
        EXPECT_EQ(filesIn(ro), (std::set<std::string>{"old.bak"}));
    }
    closeDocument(doc);
}

TEST(Document, ADamagedFileTellsAndOpensNothing)
{
    frame();
    const std::string path = freshFolder("damaged") + "/broken.kmf";
    {
        std::ofstream(path, std::ios::binary) << "this is not a drawing at all, just text";
    }
    // The count shows that a failed open leaves no half-made document behind in the template.
    const size_t before = docTemplate().GetDocuments().size();
    Messages m;
    EXPECT_EQ(docTemplate().OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_TRUE(m.saw("Error while loading document from file."));
    EXPECT_EQ(docTemplate().GetDocuments().size(), before);
}

namespace {

// The one message of a failed open or save: its first sentence, then the
// file by name and the cause.
bool toldCause(const Messages& m, const std::string& heading, const std::string& cause)
{
    for (const std::string& t : m.texts)
        if (t.rfind(heading, 0) == 0 && t.find(cause) != std::string::npos) return true;
    return false;
}

// Used in failure output, so that a wrong count also shows which texts came.
std::string allOf(const Messages& m)
{
    std::string all;
    for (const std::string& t : m.texts) all += t + " | ";
    return all;
}

} // namespace

TEST(Document, EachFailedOpenSaysWhichFileAndWhy)
{
    frame();
    const std::string dir = freshFolder("open-causes");
    // A real drawing cut short, and a text file under a drawing's name.
    const std::string whole = dir + "/whole.kmf";
    {
        CExeDoc* doc = newDrawing();
        ASSERT_NE(doc, nullptr);
        addRectangles(doc, {{1000, 1000, 30000, 20000}});
        ASSERT_TRUE(doc->OnSaveDocument(whole.c_str()));
        closeDocument(doc);
    }
    const std::string bytes = bytesOf(whole);
    // Half of more than 40 bytes is at least 20, enough to leave the beginning of the file in
    // place. The cut file has to be told as damaged, not as something that is no drawing.
    ASSERT_GT(bytes.size(), 40u);
    const std::string cut = dir + "/cut.kmf", text = dir + "/text.kmf", folder = dir + "/folder.kmf",
                      locked = dir + "/locked.kmf";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(text, std::ios::binary) << "this is not a drawing at all, just text";
    ::mkdir(folder.c_str(), 0755);
    // The contents are a complete drawing, so the permissions alone can make this open fail.
    std::ofstream(locked, std::ios::binary) << bytes;
    ::chmod(locked.c_str(), 0);
    struct Case {
        std::string path, cause;
    };
    std::vector<Case> cases = {
        {dir + "/missing.kmf", "\"" + dir + "/missing.kmf\" does not exist."},
        {folder, "\"" + folder + "\" is a folder"},
        {cut, "\"" + cut + "\" is damaged"},
        {text, "\"" + text + "\" is not a drawing."},
    };
    // Added only for ordinary users, because root can read a file whatever its mode.
    if (::geteuid() != 0) cases.push_back({locked, "\"" + locked + "\" cannot be read: permission denied."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = docTemplate().GetDocuments().size();
        Messages m;
        EXPECT_EQ(docTemplate().OpenDocumentFile(c.path.c_str()), nullptr);
        // Exactly one message for each failure: a second, general one on top of the cause would
        // fail here.
        EXPECT_EQ(m.texts.size(), 1u) << allOf(m);
        EXPECT_TRUE(toldCause(m, "Error while loading document from file.", c.cause)) << allOf(m);
        EXPECT_EQ(docTemplate().GetDocuments().size(), before);
    }
    ::chmod(locked.c_str(), 0644);
}

// An empty file is no drawing: it is said so, nothing opens, and the file
// stays as it was (no drawing is put under its name to be saved over it).
TEST(Document, AnEmptyFileTellsAndOpensNothing)
{
    frame();
    const std::string path = freshFolder("empty") + "/nothing.kmf";
    // Opening the stream for output already creates the file. Nothing is written, so it has zero
    // bytes.
    std::ofstream(path, std::ios::binary).flush();
    const size_t before = docTemplate().GetDocuments().size();
    Messages m;
    EXPECT_EQ(docTemplate().OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_EQ(m.texts.size(), 1u) << allOf(m);
    EXPECT_TRUE(toldCause(m, "Error while loading document from file.", "\"" + path + "\" is empty")) << allOf(m);
    EXPECT_EQ(docTemplate().GetDocuments().size(), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST(Document, EachFailedSaveSaysWhichFileOrFolderAndWhy)
{
    frame();
    const std::string dir = freshFolder("save-causes");
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    // The first target has a drawing's name but is a folder. The second lies in a folder that is
    // not there, and its message has to name that folder, not the file.
    const std::string folderTarget = dir + "/taken.kmf", missing = dir + "/no-such-folder";
    ::mkdir(folderTarget.c_str(), 0755);
    struct Case {
        std::string path, cause;
    };
    std::vector<Case> cases = {
        {folderTarget, "\"" + folderTarget + "\" is a folder"},
        {missing + "/d.kmf", "The folder \"" + missing + "\" does not exist."},
    };
    // A folder of its own, so that taking away its write permission does not disturb the other two
    // cases.
    const std::string shut = freshFolder("save-causes-shut");
    if (::geteuid() != 0) cases.push_back({shut + "/d.kmf", "The folder \"" + shut + "\" cannot be written to"});
    ::chmod(shut.c_str(), 0555);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Messages m;
        // The same drawing is used for each case, so a failed save has to leave it able to try
        // again and to report the next cause.
        EXPECT_FALSE(doc->DoSave(c.path.c_str()));
        EXPECT_EQ(m.texts.size(), 1u) << allOf(m);
        EXPECT_TRUE(toldCause(m, "Error saving document to file.", c.cause)) << allOf(m);
    }
    ::chmod(shut.c_str(), 0755);
    EXPECT_TRUE(filesIn(shut).empty());
    ::rmdir(folderTarget.c_str());
    closeDocument(doc);
}

TEST(Document, SaveAsProposesTheTitleUpToItsFirstStopCharacterWithTheExtension)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CString ext;
    docTemplate().GetDocString(ext, CDocTemplate::filterExt);
    // The extension comes with its dot, so a proposal is the cut title with this text appended.
    EXPECT_EQ(ext.str(), ".KMF");
    // The cut is at the first stop character, whichever it is: "a%b;c" ends at the percent sign
    // and leaves "a". A title without one, like "Document3", is kept whole.
    const struct {
        const char* title;
        const char* proposal;
    } cases[] = {{"Plan#2", "Plan.KMF"}, {"Plan 2", "Plan.KMF"}, {"a%b;c", "a.KMF"}, {"Document3", "Document3.KMF"}};
    for (const auto& c : cases) {
        doc->SetTitle(c.title);
        EXPECT_EQ(doc->ProposedSaveName(TRUE).str(), c.proposal) << c.title;
    }
    closeDocument(doc);
}

TEST(Document, ViewNotificationsReachOnlyTheSendersViews)
{
    frame();
    CExeDoc* a = newDrawing();
    CExeDoc* b = newDrawing();
    ASSERT_TRUE(a && b);
    auto* viewA = dynamic_cast<CExeView*>(a->GetViews().front());
    auto* viewB = dynamic_cast<CExeView*>(b->GetViews().front());
    // These codes are passed on to views. Each has to raise the count of the sender's view by
    // exactly one and leave the other drawing's count alone.
    for (int code : {400, 420, 433, 435, 436, 441}) {
        const int beforeA = viewA->m_notifications, beforeB = viewB->m_notifications;
        app().OnCoreNotify(a->CoreDocument(), code, nullptr);
        EXPECT_EQ(viewA->m_notifications, beforeA + 1) << code;
        EXPECT_EQ(viewA->m_lastNotification, code);
        EXPECT_EQ(viewB->m_notifications, beforeB) << code;
    }
    // A new starting count, since the loop above has already raised it by six.
    const int before = viewA->m_notifications;
    // Codes that do not reach the views, with 0 among them.
    for (int code : {410, 411, 431, 432, 443, 0}) app().OnCoreNotify(a->CoreDocument(), code, nullptr);
    EXPECT_EQ(viewA->m_notifications, before);
    closeDocument(b);
    closeDocument(a);
}

TEST(Document, DrawingsDroppedOnTheFrameOpenAndOtherNamesAreRefused)
{
    frame();
    const std::string dir = freshFolder("drop-frame");
    // The second name has its extension in capitals, which has to be accepted like the small
    // letters.
    const std::string one = dir + "/one.kmf", two = dir + "/Two.KMF";
    saveThreeRectangles(one);
    saveThreeRectangles(two);
    const std::string picture = dir + "/picture.png";
    // A real picture, so it is refused for not being a drawing and not for being absent or empty.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture)));
    // A folder with a drawing's extension: the name alone must not be enough.
    const std::string folder = dir + "/folder.kmf";
    ::mkdir(folder.c_str(), 0755);

    CFrameDropTarget& target = frame().DropTarget();
    EXPECT_EQ(target.m_hWnd, frame().m_hWnd) << "registered for the frame";
    const CPoint at(100, 100);
    // Names the frame never opens: a picture, a folder, a missing file, a
    // relative name and names of other schemes.
    const std::vector<std::string> refused = {
        picture, folder, dir + "/missing.kmf", "one.kmf", "smb://host/share/one.kmf", "file://" + one};
    const std::vector<std::string> before = openPaths();
    for (const std::string& name : refused) {
        // FALSE in Attach leaves the ownership with the unique_ptr. It is declared before the data
        // object, so it is destroyed after it.
        std::unique_ptr<oletest::MadeData> made(droppedNames({name}));
        COleDataObject data;
        data.Attach(made.get(), FALSE);
        EXPECT_EQ(target.OnDragEnter(&frame(), &data, 0, at), DWORD(DROPEFFECT_NONE)) << name;
        EXPECT_EQ(target.OnDragOver(&frame(), &data, 0, at), DWORD(DROPEFFECT_NONE)) << name;
        // The drop is sent although both earlier steps answered that nothing can be dropped, so
        // the drop handler has to refuse by itself as well.
        EXPECT_FALSE(target.OnDrop(&frame(), &data, DROPEFFECT_COPY, at)) << name;
        drain();
    }
    oletest::MadeData text;
    // The text reads like a drawing's name but is offered as plain text, not as a list of files,
    // so it does not count.
    text.OfferBlock(CF_TEXT, "one.kmf");
    COleDataObject textData;
    textData.Attach(&text, FALSE);
    EXPECT_EQ(target.OnDragEnter(&frame(), &textData, 0, at), DWORD(DROPEFFECT_NONE));
    target.OnDragLeave(&frame());
    EXPECT_EQ(openPaths(), before) << "nothing opened";

    // A mix: only the drawings open, in drop order.
    std::vector<std::string> mix = refused;
    // The first drawing goes in after the picture and the second to the end. The names are then
    // picture, one, folder, the other refused names, two: good ones both between and after bad
    // ones.
    mix.insert(mix.begin() + 1, one);
    mix.push_back(two);
    std::unique_ptr<oletest::MadeData> made(droppedNames(mix));
    COleDataObject data;
    data.Attach(made.get(), FALSE);
    // One usable name among the rest is enough for the copy effect. The others are left out only
    // when the drop is carried out.
    EXPECT_EQ(target.OnDragEnter(&frame(), &data, 0, at), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(target.OnDragOver(&frame(), &data, 0, at), DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(target.OnDrop(&frame(), &data, DROPEFFECT_COPY, at));
    drain();
    std::vector<std::string> after = openPaths();
    // Has to hold before the last two entries are read by index.
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[after.size() - 2], one);
    EXPECT_EQ(after.back(), two);
    for (const std::string& path : {one, two})
        for (CDocument* d : docTemplate().GetDocuments())
            if (d->GetPathName().str() == path) {
                EXPECT_EQ(shapeOf(dynamic_cast<CExeDoc*>(d)).objects, 3) << path;
                EXPECT_TRUE(frameOf(d)->HasSplitter());
            }
    screenshot(frame().m_hWnd, "document-dropped-on-frame");
    // After the drop the next drag starts afresh.
    EXPECT_EQ(target.OnDragOver(&frame(), &data, 0, at), DWORD(DROPEFFECT_NONE));
    for (const std::string& path : {one, two})
        for (CDocument* d : docTemplate().GetDocuments())
            if (d->GetPathName().str() == path) {
                // Closing takes the drawing out of the template's list, so the walk over that list
                // has to end right after it.
                closeDocument(d);
                break;
            }
}

TEST(Document, FilesDroppedOnTheCanvasAreInsertedAsOneUndoStep)
{
    frame();
    const std::string dir = freshFolder("drop-canvas");
    const std::string drawing = dir + "/three.kmf";
    saveThreeRectangles(drawing);
    const std::string folder = dir + "/folder.kmf";
    ::mkdir(folder.c_str(), 0755);

    // Plays a whole drag on the drawing's first view and returns the effect of the enter step,
    // which the step over the canvas has to repeat. The drop is sent even when that effect is
    // none, so the caller can check that the drawing stayed as it was.
    auto dropOn = [&](CExeDoc* doc, const std::vector<std::string>& names, CPoint at) {
        auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
        CCanvasDropTarget& target = view->Canvas().DropTarget();
        EXPECT_EQ(target.m_hWnd, view->Canvas().m_hWnd) << "registered for the canvas";
        std::unique_ptr<oletest::MadeData> made(droppedNames(names));
        COleDataObject data;
        data.Attach(made.get(), FALSE);
        const DWORD effect = target.OnDragEnter(&view->Canvas(), &data, 0, at);
        EXPECT_EQ(target.OnDragOver(&view->Canvas(), &data, 0, at), effect);
        target.OnDrop(&view->Canvas(), &data, DROPEFFECT_COPY, at);
        drain();
        return effect;
    };

    CExeDoc* near = newDrawing();
    ASSERT_NE(near, nullptr);
    // One bad name at a time: a folder, a missing file, a relative name and a name with a scheme.
    // Each has to be refused by itself, without a good name beside it.
    for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
             {folder}, {dir + "/missing.kmf"}, {"three.kmf"}, {"http://host/three.kmf"}}) {
        EXPECT_EQ(dropOn(near, names, CPoint(40, 40)), DWORD(DROPEFFECT_NONE)) << names.front();
        EXPECT_EQ(shapeOf(near).objects, 0) << names.front();
    }
    // Checked after the four refused drops and before the good one, as a refused drop must not
    // mark the drawing changed.
    EXPECT_FALSE(near->IsModified());
    EXPECT_EQ(dropOn(near, {folder, drawing}, CPoint(40, 40)), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(shapeOf(near).objects, 3) << "the folder left out, the drawing inserted";
    EXPECT_TRUE(near->IsModified());
    pumpFor(200);
    screenshot(frame().m_hWnd, "document-dropped-on-canvas");

    // The drop is one step named "Import": one undo takes all three objects away.
    auto* core = query<IMorDocument>(near, IID_IMorDocument);
    ASSERT_NE(core, nullptr);
    IMorUndoManager* undo = nullptr;
    // The undo manager comes with a reference of its own, released further down, so the document's
    // interface can be let go at once.
    core->GetUndoManager(&undo);
    core->Release();
    ASSERT_NE(undo, nullptr);
    char* name = nullptr;
    ASSERT_EQ(undo->GetUndoName(&name), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Import");
    EXPECT_EQ(undo->Undo(), S_OK);
    undo->Release();
    drain();
    // From three objects to none with a single Undo. Three separate steps would leave two here.
    EXPECT_EQ(shapeOf(near).objects, 0);
    closeDocument(near);
}

TEST(Document, NewWindowShowsTheActiveDrawingInAnotherChildFrameOnItsPage)
{
    frame();
    CExeDoc* a = newDrawing();
    CExeDoc* b = newDrawing();
    ASSERT_TRUE(a && b);
    // Two pages; the first drawing's view shows the second when the window opens.
    auto* core = query<IMorDocument>(a, IID_IMorDocument);
    ASSERT_NE(core, nullptr);
    // The page is added through the core document, and its interface is released straight
    // afterwards.
    ASSERT_EQ(core->AddPage(1), S_OK);
    core->Release();
    auto* first = dynamic_cast<CExeView*>(a->GetViews().front());
    ASSERT_NE(first, nullptr);
    // The page differs from the one a new view starts on, so the later check can tell a page taken
    // over from a default.
    first->CoreView()->SetCurrentPage(2);
    CChildFrame* firstFrame = frameOf(a);
    // The other drawing was made last and is the active one. Without this the New Window command
    // would make a window for that one.
    frame().MDIActivate(firstFrame);
    drain();
    ASSERT_EQ(frame().MDIGetActive(), firstFrame);

    frame().SendMessage(WM_COMMAND, ID_WINDOW_NEW, 0);
    drain();
    ASSERT_EQ(a->GetViews().size(), 2u);
    EXPECT_EQ(b->GetViews().size(), 1u) << "the other drawing keeps its one window";
    // The new view is at the end of the document's list, with the first one still at the front.
    auto* second = dynamic_cast<CExeView*>(a->GetViews().back());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->CoreView(), nullptr);
    // Each window has its own core view, so the two can show different pages of the same drawing.
    EXPECT_NE(second->CoreView(), first->CoreView());
    auto* secondFrame = dynamic_cast<CChildFrame*>(second->GetParentFrame());
    ASSERT_NE(secondFrame, nullptr);
    EXPECT_NE(secondFrame, firstFrame);
    EXPECT_TRUE(secondFrame->HasSplitter());
    // Starts at 0, which is not the expected page, so a call that writes nothing fails the check.
    int page = 0;
    second->CoreView()->GetCurrentPage(&page);
    EXPECT_EQ(page, 2) << "the new window opens on the active view's page";
    EXPECT_EQ(frame().TrackedDocument(), a);
    EXPECT_EQ(frame().TrackedView(), second);
    screenshot(frame().m_hWnd, "document-new-window");

    // Switching between the two windows keeps the core's active document;
    // a notification of the drawing reaches both of its views.
    frame().MDIActivate(firstFrame);
    drain();
    EXPECT_EQ(frame().TrackedDocument(), a);
    EXPECT_EQ(frame().TrackedView(), first);
    const int beforeFirst = first->m_notifications, beforeSecond = second->m_notifications;
    // 433 is one of the codes passed on to views, and each view has to count it once.
    app().OnCoreNotify(a->CoreDocument(), 433, nullptr);
    EXPECT_EQ(first->m_notifications, beforeFirst + 1);
    EXPECT_EQ(second->m_notifications, beforeSecond + 1);

    // Closing one window leaves the drawing open in the other.
    secondFrame->SendMessage(WM_CLOSE, 0, 0);
    drain();
    // Closing the frame takes away its own view only. The document stays open as long as the first
    // window still shows it.
    ASSERT_EQ(a->GetViews().size(), 1u);
    EXPECT_EQ(a->GetViews().front(), first);
    closeDocument(b);
    closeDocument(a);
}

TEST(Document, NewFromTemplateMakesAnUntitledCopyAndLeavesTheTemplateAlone)
{
    frame();
    const std::string path = freshFolder("template") + "/letter.kmf";
    saveThreeRectangles(path);
    const std::string bytes = bytesOf(path);
    ASSERT_FALSE(bytes.empty());
    // The counter holds the number the next untitled drawing will get. With 4 here, the copies
    // become Document4 and Document5, and the counter stands at 6.
    const int first = app().NewDocumentCounter();
    auto* doc = dynamic_cast<CExeDoc*>(app().NewFromTemplate(path.c_str()));
    ASSERT_NE(doc, nullptr);
    drain();
    EXPECT_EQ(shapeOf(doc).objects, 3) << "the template's contents";
    EXPECT_TRUE(doc->GetPathName().IsEmpty()) << "Save asks for a name";
    EXPECT_EQ(doc->GetTitle().str(), "Document" + std::to_string(first));
    // A copy counts as unsaved from the start, since its contents are not yet in a file of its
    // own.
    EXPECT_TRUE(doc->IsModified());
    // A second copy of the same template is another drawing.
    auto* again = dynamic_cast<CExeDoc*>(app().NewFromTemplate(path.c_str()));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, doc);
    EXPECT_EQ(again->GetTitle().str(), "Document" + std::to_string(first + 1));
    EXPECT_EQ(app().NewDocumentCounter(), first + 2);
    // File > New counts too.
    frame().SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
    drain();
    EXPECT_EQ(app().NewDocumentCounter(), first + 3);
    // The loop runs over a copy of the list, because each closing removes an entry from the
    // original.
    for (CDocument* d : std::vector<CDocument*>(docTemplate().GetDocuments())) closeDocument(d);
    // Compared after the copies have been closed, so a write to the template at closing time would
    // show as well.
    EXPECT_EQ(bytesOf(path), bytes) << "the template is unchanged byte for byte";
}

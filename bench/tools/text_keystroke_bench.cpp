// One keystroke of the in-place text editor: a paragraph text of 2,000
// characters being edited on a real view of 1920 x 1080 (an offscreen
// window), the editor started on the document's tool host as the text edit
// tool starts it. One iteration is one typed character and one Backspace,
// each from the character or key event to the work bitmap copied to the
// window. The row with 10,000 rectangles on the page behind the text is
// compared with the same keystrokes on an empty page: editing never redraws
// the document, so the goal is a ratio of at most 1.2.
#include <benchmark/benchmark.h>

#include "kedit/text_editor_tool.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "ktools/tool_events.h"
#include "test_records.h"
#include "view_window.h"
#include "win/com.h"
#include "win/module.h"
#include "win/user.h"

#include <QApplication>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Builds a document with one 2,000-character text object and an optional grid of rectangles behind
// it, opens it in an offscreen window and starts the text editor on it. All of that happens in the
// scene's constructor, which records in one flag whether the setup succeeded. Scenes are kept by
// rectangle count, so the timed loop holds only the two editor events. The two benchmarks differ
// only in that count, 10,000 against 0.
constexpr int kWidth = 1920, kHeight = 1080;

struct TextScene {
    // The steps depend on each other: library, document, styles, objects, view, then tool host and
    // editor. A failed check returns early with ok false, leaving the later pointers null.
    explicit TextScene(int objects)
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Built once per process, so the second scene shares the application and the KmfInit call.
        // QApplication keeps references to argc and argv, so both must outlive this lambda and are
        // static as well. The platform variable is set before this, as Qt reads it when the
        // application is constructed.
        static QApplication* qt = [] {
            static int argc = 1;
            static char name[] = "text_keystroke_bench";
            static char* argv[] = {name, nullptr};
            auto* app = new QApplication(argc, argv);
            KmfInit(1, nullptr, nullptr);
            return app;
        }();
        (void)qt;
        KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                          reinterpret_cast<void**>(&doc));
        const SIZE page{420000, 297000};
        ok = doc && SUCCEEDED(doc->CreateModel(1, TRUE, FALSE, nullptr, &page));
        if (!ok) return;
        RECT bounds{};
        doc->GetPageRect(&bounds);
        IMorDataTransfer* transfer = nullptr;
        void* context = nullptr;
        ok = SUCCEEDED(doc->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) &&
             SUCCEEDED(transfer->CreateContextToDocument(&context));
        if (!ok) return;
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        LONG fill = -1;
        styleTransportSolidFill(&fill, transfer, context, 0, RGB(120, 200, 240), STYLEREC_FILL, FALSE);
        const LONG w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
        // The objects behind the text: a grid of small rectangles.
        for (int i = 0; i < objects; ++i) {
            // Objects fill rows of 100: i = 250 lands in column 50 of row 2, and 10,000 objects
            // make 100 full rows. Each is 1/120 of the page wide in a step of 1/100, so on a page
            // 420000 wide a 3500 rectangle sits in every 4200 and neighbours don't touch.
            const LONG x = bounds.left + (i % 100) * (w / 100), y = bounds.top + (i / 100) * (h / 100);
            test_docs::Record r =
                test_docs::ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, {{fill, STYLEKIND_FILL}});
            test_docs::PutFrame(r, x, y, x + w / 120, y + h / 120);
            r.at<DWORD>(offsetof(tagMORRECTRECORD, dwCorner)) = 1;
            transfer->TransferRecord(r.data(), 6, context);
        }
        // The paragraph text: 2,000 characters in 10-point type over the page.
        LONG ink = -1, font = -1, paragraph = -1, text = -1;
        // Styles are made from the inside out, because each record embeds the id of the one
        // before: ink goes into the font, the font into the paragraph, and both of those into the
        // text.
        styleCreateSolidFill(&ink, doc, RGB(0, 0, 0), STYLEREC_FILL, FALSE);
        // The first call, with no buffer, only yields the size; the second fills a record of that
        // size. Both need the same arguments or the size won't match. The paragraph below is
        // packed the same way.
        const UINT fontSize = stylePackFont(nullptr, 0, "DejaVu Sans", 0, 10.0f, 0, ink, -1, -1);
        test_docs::Record f(fontSize);
        stylePackFont(f.data(), fontSize, "DejaVu Sans", 0, 10.0f, 0, ink, -1, -1);
        styleCreate(&font, doc, &CLSID_CFontStyle, f.head());
        const UINT paragraphSize = stylePackParagraph(nullptr, 0, 0, 1.0f, font, -1);
        test_docs::Record p(paragraphSize);
        stylePackParagraph(p.data(), paragraphSize, 0, 1.0f, font, -1);
        styleCreate(&paragraph, doc, &CLSID_CParagraphStyle, p.head());
        std::u16string chars;
        // Every seventh character is a space, giving six-letter words: "abcdef hijklm opqrst ".
        // The loop stops at 2,000 characters and the closing "\r" comes on top.
        for (int i = 0; chars.size() < 2000; ++i) chars += (i % 7 == 6) ? u' ' : static_cast<char16_t>(u'a' + i % 26);
        chars += u"\r";
        const test_docs::Record t = test_docs::TextRecord(chars, paragraph, font);
        styleCreate(&text, doc, &CLSID_CTextStyle, t.head());
        const RECT box{bounds.left + w / 10, bounds.top + h / 10, bounds.right - w / 10, bounds.bottom - h / 10};
        tagMEGAPACK* path = test_docs::LinePack({{0, 0}, {box.right - box.left, 0}}, false);
        // The record is 72 fixed bytes followed by the path, so the size of the path is reserved
        // here and its bytes are copied to offset 72. The pack can be freed once copied.
        test_docs::Record r = test_docs::ObjectRecord(OBJREC_TEXT, 72, path->cbSize, {{text, STYLEKIND_TEXT}});
        test_docs::PutFrame(r, box.left, box.top, box.right, box.bottom);
        r.at<DWORD>(68) = 0x80000000u; // paragraph text
        std::memcpy(r.data() + 72, path, path->cbSize);
        mpplMegaPackFree(path);
        ok = transfer->TransferRecord(r.data(), 6, context) == S_OK;
        transfer->FreeTransferContext(context);
        transfer->Release();
        if (!ok) return;
        window = kmftest::MakeViewWindow(kWidth, kHeight);
        IMorDocumentViews* views = nullptr;
        doc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
        ok = window && views && SUCCEEDED(views->AddPaintOnHWND(&view, window, 0));
        if (views) views->Release();
        if (!ok) return;
        kmftest::SetWindowView(window, view);
        RECT client{0, 0, kWidth, kHeight};
        view->SetClient(&client);
        view->SetCurrentPage(1);
        view->Zoom(1, nullptr);
        ok = view->Synchronize() == S_OK;
        kmftest::PumpViews();
        ok = ok && SUCCEEDED(doc->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) &&
             SUCCEEDED(host->InitTools());
        if (!ok) return;
        doc->Activate();
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        kmftest::PumpViews();
        editor = new CTextEditorTool;
        // The scene holds its own reference, as Keystroke and the counter use this pointer long
        // after StartTool.
        editor->AddRef();
        ok = host->StartTool(editor, nullptr, nullptr, nullptr, FALSE, nullptr) == S_OK;
        kmftest::PumpViews();
        ok = ok && editor->Editor() && editor->WorkDC();
        if (ok) editor->Editor()->MoveTextEnd(FALSE);
    }
    // One character typed and taken back.
    void Keystroke()
    {
        tagEVKEYDATA typed{sizeof typed, 0, 'x'};
        editor->OnEvent(nullptr, TOOLEV_CHAR, &typed);
        tagEVKEYDATA back{sizeof back, 0, 3};
        editor->OnEvent(nullptr, TOOLEV_KEY, &back);
    }
    IMorDocument* doc = nullptr;
    IMorView* view = nullptr;
    IMorToolHost* host = nullptr;
    CTextEditorTool* editor = nullptr;
    HWND window = nullptr;
    // Must be true before Keystroke is called, since editor may otherwise be null.
    bool ok = false;
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the map makes each scene's costly setup happen once per object count.
TextScene& SceneOf(int objects)
{
    static std::map<int, std::unique_ptr<TextScene>> scenes;
    auto& s = scenes[objects];
    if (!s) s = std::make_unique<TextScene>(objects);
    return *s;
}

void RunKeystrokes(benchmark::State& state, int objects)
{
    TextScene& scene = SceneOf(objects);
    if (!scene.ok) {
        state.SkipWithError("the scene could not be made");
        return;
    }
    for (auto _ : state) scene.Keystroke();
    // A plain counter, shown as it stands and not divided by time or iterations.
    state.counters["copies"] = scene.editor->CopiesToWindow();
}

void BM_TextKeystroke(benchmark::State& state)
{
    RunKeystrokes(state, 10000);
}
BENCHMARK(BM_TextKeystroke)->Unit(benchmark::kMicrosecond);

void BM_TextKeystroke_PeerEmptyPage(benchmark::State& state)
{
    RunKeystrokes(state, 0);
    // Only printed beside the row; nothing here compares the two timings.
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_TextKeystroke_PeerEmptyPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

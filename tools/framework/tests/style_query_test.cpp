// The tool base's style helpers over the core's own style table: the
// application's current style asked for with event 432 and held by the
// table, and a style's data by its index.
#include "ktools/tool_base.h"
#include "tool_fakes.h"

#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "win/com.h"

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Opens and frees transfer contexts, and nothing else.
class ContextTransfer final : public IMorDataTransfer {
public:
    // Only counted, never deleted: the transfer is a member of the document below and lives as
    // long as it does.
    LONG refs = 1;
    // Contexts created and not yet freed; a test expects 0 once a query is over.
    int open = 0;
    // Its address serves as the context, a handle that the caller can only pass back.
    int token = 0;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // This and the other unused methods answer E_NOTIMPL, so a tool that took another way than the
    // context pair would get an error, not a silent success.
    STDMETHODIMP TransferRecord(void* record, LONG_PTR value, void* context) override { return E_NOTIMPL; }
    STDMETHODIMP CreateTransferContext(IUnknown* receiver, IUnknown* styles, void** context, int keepMap,
                                       int fetchStyles, int renumber, int builtIn) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CreateContextToDocument(void** context) override
    {
        ++open;
        *context = &token;
        return S_OK;
    }
    STDMETHODIMP CreateContextFromDocument(IUnknown* receiver, void** context) override { return E_NOTIMPL; }
    STDMETHODIMP CreateMappedContextToDocument(void** context) override { return E_NOTIMPL; }
    STDMETHODIMP FreeTransferContext(void* context) override
    {
        // Only the pointer handed out counts as a free. Any other leaves the counter up, and the
        // test sees it.
        if (context == &token) --open;
        return S_OK;
    }
    STDMETHODIMP SetTransferParameter(void* context, int code, LONG_PTR value) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentRecord(void* context, void** record) override { return E_NOTIMPL; }
    STDMETHODIMP OpenImportFile(const void* description, const char* path, IUnknown* progress, tagMorImportJob* job,
                                DWORD flags) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OpenImportDataObject(const void* description, IDataObject* dataObject, IUnknown* progress,
                                      tagMorImportJob* job, FORMATETC* format) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RunImport(tagMorImportJob* job, IUnknown* receiver, IMorView* view, const int* codes,
                           const LONG_PTR* values, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CloseImport(tagMorImportJob* job) override { return E_NOTIMPL; }
    STDMETHODIMP OpenExportFile(REFCLSID filter, void* filterData, const char* path, IUnknown* progress,
                                tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OpenExportInterface(REFCLSID filter, void* filterData, IUnknown* target, IUnknown* progress,
                                     tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CloseExport(tagMorExportJob* job) override { return E_NOTIMPL; }
    STDMETHODIMP CloseExportInterface(tagMorExportJob* job) override { return E_NOTIMPL; }
    STDMETHODIMP CopyToClipboard(const tagMorClipboardOptions* options) override { return E_NOTIMPL; }
    STDMETHODIMP CanPaste(IDataObject* dataObject) override { return E_NOTIMPL; }
    STDMETHODIMP Paste(IMorView* view, IDataObject* dataObject, const POINT* drop, FORMATETC* format,
                       const tagMorClipboardOptions* options) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ImportIntoRect(const void* description, const char* path, IUnknown* progress, void* transferContext,
                                const RECT* rect, const tagMorImportJob* templateJob) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Export(const char* path, int page, BOOL selectionOnly, HWND parent, const int* codes,
                        const LONG_PTR* values, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP InsertFile(IMorView* view, const char* path, const POINT* point, LONG_PTR value) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Save(const char* path, BOOL clearModified, const int* codes, const LONG_PTR* values,
                      int count) override
    {
        return E_NOTIMPL;
    }
};
#pragma GCC diagnostic pop

// A document that gives the core's style table and the transfer above.
class StyledDocument final : public KmfNullDocument {
public:
    // Counted but never deleted, since the fixture holds the document by value.
    LONG refs = 1;
    IMorStyleTable* table = nullptr;
    ContextTransfer transfer;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // Both interfaces lead to the same pointer, and each success adds a reference that the
        // caller must release.
        if (iid == IID_IUnknown || iid == IID_IMorDocument) {
            *out = static_cast<IMorDocument*>(this);
            ++refs;
            return S_OK;
        }
        // The transfer is a separate object with its own count. Its QueryInterface refuses
        // everything, so there is no way back from it to the document.
        if (iid == IID_IMorDataTransfer) {
            *out = static_cast<IMorDataTransfer*>(&transfer);
            transfer.AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        // Without a table the call fails and leaves the out pointer untouched.
        if (!table) return E_FAIL;
        // The caller gets a reference of its own; the fixture keeps the one it releases in
        // TearDown.
        table->AddRef();
        *out = table;
        return S_OK;
    }
};

// Overrides nothing, so what the tests see is the base's own behaviour.
class PlainStyleTool final : public CToolBase {};

class StyleQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        void* table = nullptr;
        // The real table from the core, not a fake, so the use counts checked below are the ones
        // it keeps itself.
        ASSERT_EQ(KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable, &table),
                  S_OK);
        document.table = static_cast<IMorStyleTable*>(table);
        // The table gives both the index, which the tool's helpers work with, and the style,
        // through which the tests read the use count.
        ASSERT_EQ(document.table->CreateStyle(CLSID_CFillStyle, &fillId, &fill), S_OK);
        tool = new PlainStyleTool;
        // A new tool starts with no references; this one keeps it alive until TearDown.
        tool->AddRef();
        ASSERT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), &host), 0);
    }
    void TearDown() override
    {
        // The tool goes first, while the document and the table it was started with still exist.
        tool->Release();
        if (fill) fill->Release();
        document.table->Release();
    }

    StyledDocument document;
    RecordingHost host;
    PlainStyleTool* tool = nullptr;
    // -1 stands for no style, here as in the query's answer.
    LONG fillId = -1;
    IMorStyle* fill = nullptr;
};

TEST_F(StyleQueryTest, TheAnsweredStyleIsHeldByTheTable)
{
    int askedKind = 0;
    host.answer = [&](int event, void* data) {
        // The host sees other events as well. A result other than 0 leaves them unanswered.
        if (event != TOOLEV_STYLE_QUERY) return HRESULT(1);
        auto* query = static_cast<tagEVSTYLEQUERYDATA*>(data);
        askedKind = query->nKind;
        EXPECT_EQ(query->pDataTransfer, static_cast<IMorDataTransfer*>(&document.transfer));
        // The question goes out with -1 filled in, so a host that does not answer leaves "no
        // style" behind.
        EXPECT_EQ(query->nAnswer, -1);
        query->nAnswer = fillId;
        return HRESULT(0);
    };
    // Read beforehand, because a fresh style may already have uses; the test compares differences
    // only.
    const LONG uses = fill->GetUseCount();
    EXPECT_EQ(tool->QueryCurrentStyle(10), fillId);
    EXPECT_EQ(askedKind, 10);
    // The tool took one use on the caller's behalf, so the index stays valid after the query. The
    // caller has to give it back.
    EXPECT_EQ(fill->GetUseCount(), uses + 1);
    EXPECT_EQ(document.transfer.open, 0); // the context is closed again
    // Gives back the use taken by the query; otherwise the last check would find uses + 1.
    document.table->ReleaseStyle(fillId);

    host.answer = nullptr; // nobody answers: no current style
    EXPECT_EQ(tool->QueryCurrentStyle(12), -1);
    // Back at the start value: the release worked, and the unanswered query took no use.
    EXPECT_EQ(fill->GetUseCount(), uses);
}

TEST_F(StyleQueryTest, AStylesValueIsItsData)
{
    // A style of the table's own that carries data.
    LONG found = -1;
    void* data = nullptr;
    // Tries the first 64 indices and stops at the first style with data, before another GetData
    // could overwrite the pointer, so data and found belong together.
    for (LONG id = 0; id < 64 && found < 0; ++id) {
        void* out = nullptr;
        // Not every index need hold a style; a gap is skipped, not taken as a failure.
        if (FAILED(document.table->GetStyle(id, &out, IID_IMorStyle)) || !out) continue;
        auto* style = static_cast<IMorStyle*>(out);
        if (SUCCEEDED(style->GetData(&data)) && data) found = id;
        // Each successful GetStyle is paired with a release, whether or not the style has data.
        style->Release();
    }
    // Must stop the test: with found at -1 and data null, the next comparison would pass and prove
    // nothing.
    ASSERT_GE(found, 0);
    EXPECT_EQ(tool->GetStyleValue(found), data);
    // Indices on either side of the table, the "no style" value and one far too large, give null
    // rather than an error.
    EXPECT_EQ(tool->GetStyleValue(-1), nullptr);
    EXPECT_EQ(tool->GetStyleValue(100000), nullptr);
}

} // namespace

// Undo and redo of a step that deleted n objects, and of n steps that each
// added one object. Both should grow linearly with n: the counters give the
// time per object.
#include <benchmark/benchmark.h>

#include "document_internals.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/undo.h"
#include "real_documents.h"

#include <vector>

namespace {

// A framed shape of the shared base, the least an object of a layer needs.
class BenchShape final : public CFramedObject {
public:
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_CURVE; }
    DWORD GetStyleFlags() override { return 0; }
    HRESULT OnFrameChanged() override { return S_OK; }
    STDMETHODIMP GetBounds(RECT* rect, DWORD) override
    {
        *rect = RECT{0, 0, 100, 100};
        return S_OK;
    }
};

// Both interface pointers are owned here; the destructor releases the undo manager before the
// document it was obtained from.
struct Document {
    Document()
    {
        test_docs::InstallDocumentLinks();
        doc = test_docs::NewDocument(1);
        doc->GetUndoManager(&undo);
        // The limit is 1,048,576, far above the 20,000 additions of the largest run.
        undo->SetLimit(1u << 20);
    }
    ~Document()
    {
        undo->Release();
        doc->Release();
    }
    tagOBJECTDATA Add()
    {
        tagOBJECTDATA out{};
        doc->AddObject(static_cast<IMorObject*>(new BenchShape), 1, 0, &out);
        return out;
    }
    IMorDocument* doc = nullptr;
    IMorUndoManager* undo = nullptr;
};

void BM_UndoRedoOneDeletionStep(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Document d;
    std::vector<tagOBJECTDATA> objects;
    for (int i = 0; i < n; ++i) objects.push_back(d.Add());
    // The additions are flushed before tracking starts, so that the undo in the loop meets the
    // deletion and not the steps that built the document.
    d.undo->Flush(0);
    KmfUndoStartTracking(d.doc, const_cast<char*>("Delete"));
    d.doc->DeleteObjects(objects.data(), n);
    KmfUndoStopTracking(d.doc);
    // A pass ends as it began, with the objects deleted, so the next one has the same work to do.
    for (auto _ : state) {
        d.undo->Undo();
        d.undo->Redo();
    }
    state.SetComplexityN(n);
    // The counter is time / (n * iterations): 10,000 objects at 20 ms a pass give 2 microseconds,
    // which cover one undo and one redo of an object.
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoRedoOneDeletionStep)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN);

void BM_UndoRedoSingleObjectSteps(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Document d;
    // No flush follows here, because the steps these additions leave are what the loop walks.
    for (int i = 0; i < n; ++i) d.Add();
    for (auto _ : state) {
        // A result other than S_OK ends each loop. The redo loop restores what the undo loop took
        // back, ready for the next pass.
        while (d.undo->Undo() == S_OK) {}
        while (d.undo->Redo() == S_OK) {}
    }
    state.SetComplexityN(n);
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoRedoSingleObjectSteps)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Complexity(benchmark::oN);

} // namespace

// The style collector: the receiver into which the core sends the transport
// records of a style block or of a document's style, and the decoders that
// turn the records of one style into the application's value objects.
// Records that come from a file or another program are outside input: each
// is checked against its kind's layout when it arrives (sizes, reference
// arrays, stops, arrow packs, images), a record that fails ends the import,
// and records of kinds the decoders never read are not kept.
#pragma once

#include "galleries/style_values.h"

#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/progress.h"
#include "shell/style_values.h"
#include "win/data_object.h"

#include <vector>

class CStyleCollector final : public IMorCommandProcessor {
public:
    // foreign: the records come from a file or a data object, where a bitmap
    // record must carry its pixels; a document's own style may name an
    // image of this process.
    explicit CStyleCollector(bool foreign);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // The receiving slot: a checked copy of the record (E_INVALIDARG for one
    // that does not hold together, E_OUTOFMEMORY).
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) override;
    STDMETHODIMP CreateContext(void** context, LONG_PTR value) override;
    STDMETHODIMP FreeContext(void* context) override;
    STDMETHODIMP SetContextOption(void* context, int option, LONG_PTR value) override;

    HRESULT ProcessRecord(const tagMORTRANSPORTHEADER* record);
    const tagMORTRANSPORTHEADER* FindRecordByKind(DWORD kind) const;
    const tagMORTRANSPORTHEADER* FindRecordById(LONG id) const;
    size_t RecordCount() const { return m_records.size(); }

    HRESULT GetColor(CColor* colour, int* noColor) const;
    HRESULT GetFill(CFillValue* fill) const { return GetFillSlot(fill, STYLESLOT_FILL); }
    HRESULT GetTransparency(CFillValue* fill) const { return GetFillSlot(fill, STYLESLOT_TRANSPARENCY); }
    HRESULT GetFillSlot(CFillValue* fill, DWORD slot) const;
    HRESULT GetPen(CLineValue* pen) const;
    HRESULT GetShadow(CShadowValue* shadow) const;

private:
    ~CStyleCollector();
    // The record the first apply-styles record names for slot: S_OK with
    // the record, S_OK with null for "nothing in that slot", E_FAIL.
    HRESULT FindSlotRecord(DWORD slot, const tagMORTRANSPORTHEADER** record) const;

    LONG m_refs = 0;
    bool m_foreign;
    // Whole words, so that every field of a copy is aligned.
    std::vector<std::vector<DWORD>> m_records;
};

// The progress of style transfers: shows nothing, counts but never deletes
// itself (it lives on the stack of one collect call).
class CNullProgress final : public IMorProgress {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP_(int) SetProgress(const float*, const char*, LONG_PTR) override { return 0; }
    STDMETHODIMP_(int) Show(int) override { return 0; }
    STDMETHODIMP_(int) BeginSubRange(int, const float*, int) override { return 0; }
    STDMETHODIMP_(int) EndSubRange() override { return 0; }
    STDMETHODIMP_(int) SetDelay(int, int) override { return 0; }

private:
    LONG m_refs = 0;
};

// A new collector with one reference, filled from the source; null on failure.
CStyleCollector* CollectDataObjectStyles(IDataObject* data);
CStyleCollector* CollectStyleFile(const char* path);
CStyleCollector* CollectDocumentStyle(IUnknown* document, int styleId);
// The private block of a style in memory (a .kms file's bytes).
CStyleCollector* CollectStyleBlock(const void* bytes, size_t size);
void ReleaseStyleCollector(CStyleCollector* collector);

// 1 when the collector is not null and the decoding succeeded. Each expects
// a value fresh from its default constructor.
int GetCollectedColor(CStyleCollector* collector, CColor* colour, int* noColor);
int GetCollectedFill(CStyleCollector* collector, CFillValue* fill);
int GetCollectedTransparency(CStyleCollector* collector, CFillValue* fill);
int GetCollectedPen(CStyleCollector* collector, CLineValue* pen);
int GetCollectedShadow(CStyleCollector* collector, CShadowValue* shadow);

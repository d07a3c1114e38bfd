// Fakes for the tool host's tests: a tool that records the events it gets
// and answers as told, and a document that owns a tool-host part, lists
// views and has a selection that records object commands.
#pragma once

#include <functional>
#include <vector>

#include "null_interfaces.h"

// One event as a tool saw it; the view of the records that name one.
struct KmfToolCall {
    int event;
    IMorTool* sender;
    IMorView* view;
    DWORD value; // key records: the value; command records: the item
};

class KmfRecordingTool final : public IMorTool {
public:
    // Without answer: takes the start (0 to event 13), handles nothing else.
    std::function<HRESULT(KmfRecordingTool& self, int event, void* data)> answer;
    std::vector<KmfToolCall> calls;
    LONG refs = 1; // the test's own reference

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP OnEvent(IMorTool* sender, int event, void* data) override;

    std::vector<int> Events() const;
    int Count(int event) const;
};

class KmfFakeView final : public KmfNullView {
public:
    LONG refs = 1;
    HWND window = nullptr;
    DWORD drawState = 0x20000; // tool marks shown
    HDC dc = nullptr;          // a memory context made on first use
    int dcOut = 0;             // contexts given and not yet released
    int updates = 0;
    std::vector<DWORD> drawStates; // every SetDrawState

    ~KmfFakeView();
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP GetHWND(HWND* out) override;
    STDMETHODIMP GetDeviceDC(HDC* out) override;
    STDMETHODIMP ReleaseDeviceDC(HDC dc) override;
    STDMETHODIMP SetDrawState(DWORD bits) override;
    STDMETHODIMP GetDrawState(DWORD* bits) override;
    STDMETHODIMP GetDefaultMapper(IMorMapper** out) override;
    STDMETHODIMP Update(const RECT* rect, HRGN region) override;
};

// What the selection's object-command operation was given.
struct KmfObjectCommand {
    LONG_PTR scope, view, manager, row, item;
};

class KmfFakeSelection final : public KmfNullSelection {
public:
    LONG refs = 1;
    HRESULT answer = S_OK;
    std::vector<KmfObjectCommand> commands;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP ApplyParameters(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e) override;
};

// A document whose tool host is the part made by make(owner, &inner), as the
// document object builds it.
class KmfFakeToolDocument final : public KmfNullDocument {
public:
    using PartMaker = HRESULT (*)(IUnknown* owner, IUnknown** inner);

    explicit KmfFakeToolDocument(PartMaker make);
    ~KmfFakeToolDocument();

    IUnknown* part = nullptr; // the host's inner IUnknown, held
    std::vector<IMorView*> views;
    KmfFakeSelection selection;
    LONG refs = 1;

    IMorToolHost* Host(); // no reference added

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP GetSelection(IMorSelection** out) override;

private:
    class Views final : public KmfNullDocumentViews {
    public:
        KmfFakeToolDocument* doc = nullptr;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override { return doc->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return doc->Release(); }
        STDMETHODIMP GetFirstView(void** position, IMorView** view) override;
        STDMETHODIMP GetNextView(void** position, IMorView** view) override;
    };
    Views m_views;
    IMorToolHost* m_host = nullptr;
};

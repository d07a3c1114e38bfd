// The undo manager: tracking blocks, the history with its redo cursor, undo
// and redo with the views held off and the selection batched, trimming.
#include "undo_manager.h"

#include "kmf/guids.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace kmf::undo {

namespace {

constexpr int kEventBeforeUndoRedo = 413;
constexpr int kEventAfterUndoRedo = 414;
constexpr unsigned kDefaultLimit = 20;
constexpr unsigned kRecordsPerStep = 50;

// A group's own copy of its name: the text, or the string of a resource id
// (upper 16 bits 0). No text gives no name, which is no failure.
std::unique_ptr<char[]> CopyName(const char* nameOrId)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(nameOrId);
    char* loaded = nullptr;
    const char* text = nameOrId;
    if ((value >> 16) == 0) {
        loaded = value ? KmfLoadString(static_cast<UINT>(value)) : nullptr;
        text = loaded;
    }
    std::unique_ptr<char[]> copy;
    if (text) {
        const size_t length = std::strlen(text);
        copy.reset(new (std::nothrow) char[length + 1]);
        if (copy) std::memcpy(copy.get(), text, length + 1);
    }
    if (loaded) KmfFreeLoadedString(loaded);
    return copy;
}

} // namespace

CUndoManager::Group::~Group()
{
    for (IMorUndoRecord* record : records) record->Release();
}

CUndoManager::CUndoManager(IMorDocument* document)
    : m_document(document), m_undoCount(0), m_records(0), m_depth(0), m_disabled(0), m_limit(kDefaultLimit)
{}

CUndoManager::~CUndoManager()
{
    // The document closes the history before its model goes; what is left
    // here holds nothing that needs the model.
    FreeGroups(0, m_groups.size());
}

unsigned CUndoManager::RecordCount(size_t group) const
{
    return group < m_groups.size() ? static_cast<unsigned>(m_groups[group]->records.size()) : 0;
}

void CUndoManager::FreeGroups(size_t first, size_t last)
{
    if (first >= last) return;
    // Taken out before they are freed: a record's release may reach the
    // document, never the history being edited.
    std::vector<std::unique_ptr<Group>> going;
    going.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        m_records -= m_groups[i]->records.size();
        going.push_back(std::move(m_groups[i]));
    }
    m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(first),
                   m_groups.begin() + static_cast<std::ptrdiff_t>(last));
    if (m_undoCount > first) m_undoCount -= (m_undoCount < last ? m_undoCount : last) - first;
    for (auto& group : going) group.reset();
}

STDMETHODIMP CUndoManager::StartTracking(const char* nameOrId)
{
    if (m_disabled != 0) return S_FALSE;
    if (m_depth > 0) {
        ++m_depth;
        return S_OK;
    }
    FreeGroups(m_undoCount, m_groups.size());
    std::unique_ptr<Group> group(new (std::nothrow) Group);
    if (!group) return E_OUTOFMEMORY;
    group->name = CopyName(nameOrId);
    try {
        m_groups.push_back(std::move(group));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_undoCount = m_groups.size();
    m_depth = 1;
    return S_OK;
}

STDMETHODIMP CUndoManager::StopTracking()
{
    if (m_disabled != 0) return S_FALSE;
    if (m_depth == 0) return E_UNEXPECTED;
    if (--m_depth > 0) return S_OK;
    if (!m_groups.empty() && m_groups.back()->records.empty()) FreeGroups(m_groups.size() - 1, m_groups.size());
    Trim();
    // An empty block leaves no group, yet the document counts as changed:
    // a change inside a block need not leave a record (groups made while
    // tracking was disabled, changes that undo cannot take back).
    if (m_document) m_document->SetModified(TRUE);
    return S_OK;
}

STDMETHODIMP_(int) CUndoManager::IsTracking()
{
    return m_depth > 0 && m_disabled == 0 ? 1 : 0;
}

STDMETHODIMP CUndoManager::AddRecord(IUnknown* record)
{
    if (m_depth == 0) return E_UNEXPECTED;
    if (!record) return E_INVALIDARG;
    if (m_disabled != 0) return S_OK;
    if (m_groups.empty()) return E_FAIL;
    IMorUndoRecord* held = nullptr;
    if (FAILED(record->QueryInterface(IID_IMorUndoRecord, reinterpret_cast<void**>(&held))) || !held)
        return E_INVALIDARG;
    try {
        m_groups.back()->records.push_back(held);
        ++m_records;
    } catch (const std::bad_alloc&) {
        held->Release();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CUndoManager::DisableTracking()
{
    ++m_disabled;
    return S_OK;
}

STDMETHODIMP CUndoManager::EnableTracking()
{
    --m_disabled;
    return S_OK;
}

void CUndoManager::Apply(Group& group, bool undo)
{
    DisableTracking();
    IUnknown* host = nullptr;
    if (m_document && FAILED(m_document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))))
        host = nullptr;
    if (host) KmfToolSendEvent(host, nullptr, kEventBeforeUndoRedo, nullptr);
    IMorSelection* selection = nullptr;
    if (m_document && FAILED(m_document->GetSelection(&selection))) selection = nullptr;
    if (selection) {
        selection->Control(SELCTRL_BEGIN_BATCH);
        selection->ClearAll();
    }
    IMorDocumentViews* views = nullptr;
    if (m_document && FAILED(m_document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))))
        views = nullptr;
    if (views) views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);

    RECT changed{0, 0, 0, 0};
    // A copy: a record never edits the history, but the group must not be
    // walked through a vector that could move.
    const std::vector<IMorUndoRecord*> records = group.records;
    if (undo) {
        for (auto it = records.rbegin(); it != records.rend(); ++it) (*it)->Undo(&changed, m_document);
    } else {
        for (IMorUndoRecord* record : records) record->Redo(&changed, m_document);
    }

    if (views) {
        views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
        if (changed.left || changed.top || changed.right || changed.bottom) views->RedrawRect(-1, &changed, 0);
        views->Release();
    }
    if (undo)
        --m_undoCount;
    else
        ++m_undoCount;
    if (selection) {
        selection->Control(SELCTRL_END_BATCH);
        selection->Release();
    }
    if (host) {
        KmfToolSendEvent(host, nullptr, kEventAfterUndoRedo, nullptr);
        host->Release();
    }
    EnableTracking();
    Trim();
    if (m_document) m_document->SetModified(TRUE);
}

STDMETHODIMP CUndoManager::Undo()
{
    if (m_depth > 0) return E_UNEXPECTED;
    if (m_undoCount == 0) return S_FALSE;
    Apply(*m_groups[m_undoCount - 1], true);
    return S_OK;
}

STDMETHODIMP CUndoManager::Redo()
{
    if (m_depth > 0) return E_UNEXPECTED;
    if (m_undoCount >= m_groups.size()) return S_FALSE;
    Apply(*m_groups[m_undoCount], false);
    return S_OK;
}

STDMETHODIMP CUndoManager::Revert(int flag)
{
    if (m_depth > 0) return E_UNEXPECTED;
    if (m_undoCount < m_groups.size()) return E_UNEXPECTED;
    if (m_groups.empty()) return S_FALSE;
    if (flag != 0) return E_NOTIMPL;
    FreeGroups(m_groups.size() - 1, m_groups.size());
    return S_OK;
}

STDMETHODIMP CUndoManager::GetUndoName(char** name)
{
    if (m_depth > 0) return E_UNEXPECTED;
    if (name) *name = nullptr;
    if (m_undoCount == 0) return S_FALSE;
    if (name) *name = m_groups[m_undoCount - 1]->name.get();
    return S_OK;
}

STDMETHODIMP CUndoManager::GetRedoName(char** name)
{
    if (m_depth > 0) return E_UNEXPECTED;
    if (name) *name = nullptr;
    if (m_undoCount >= m_groups.size()) return S_FALSE;
    if (name) *name = m_groups[m_undoCount]->name.get();
    return S_OK;
}

STDMETHODIMP CUndoManager::Flush(int redoOnly)
{
    if (m_depth > 0) return E_UNEXPECTED;
    FreeGroups(redoOnly ? m_undoCount : 0, m_groups.size());
    return S_OK;
}

STDMETHODIMP CUndoManager::SetLimit(unsigned limit)
{
    m_limit = limit;
    Trim();
    return S_OK;
}

void CUndoManager::Trim()
{
    // The group of an open block is still being filled: it is neither
    // counted nor freed until its block closes (a limit of 0 would otherwise
    // free it under AddRecord and StopTracking).
    size_t end = m_undoCount;
    if (m_depth > 0 && end == m_groups.size() && end > 0) --end;
    const unsigned budget = m_limit * kRecordsPerStep;
    // Nothing can be over both bounds: no walk, so that a step costs the
    // same however long the history is.
    if (end <= m_limit || m_records <= budget) return;
    unsigned steps = 0;
    unsigned records = 0;
    for (size_t i = end; i-- > 0;) {
        ++steps;
        records += static_cast<unsigned>(m_groups[i]->records.size());
        if (records > budget && steps > m_limit) {
            FreeGroups(0, i + 1);
            return;
        }
    }
}

void CUndoManager::CloseHistory()
{
    m_depth = 0;
    m_disabled = 0;
    FreeGroups(0, m_groups.size());
}

HRESULT CreateUndoManager(IMorDocument* document, IMorUndoManager** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return KvQueryNewObject(new (std::nothrow) CUndoManager(document), IID_IMorUndoManager,
                            reinterpret_cast<void**>(out));
}

void CloseUndoHistory(IMorUndoManager* manager)
{
    if (auto* own = dynamic_cast<CUndoManager*>(manager)) own->CloseHistory();
}

} // namespace kmf::undo

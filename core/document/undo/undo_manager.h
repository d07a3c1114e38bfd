// CUndoManager: a document's history of named undo groups. Each outermost
// tracking block fills one group with the records added while it is open;
// groups before the redo cursor are undone newest first, the rest redone.
// Internal to core/document.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/undo.h"
#include "win/com_object.h"

#include <deque>
#include <memory>
#include <vector>

namespace kmf::undo {

class CUndoManager final : public KvComObject<CUndoManager, KvIids<IMorUndoManager, IID_IMorUndoManager>> {
public:
    explicit CUndoManager(IMorDocument* document);
    ~CUndoManager() override;

    STDMETHODIMP Undo() override;
    STDMETHODIMP Redo() override;
    STDMETHODIMP Revert(int flag) override;
    STDMETHODIMP GetUndoName(char** name) override;
    STDMETHODIMP GetRedoName(char** name) override;
    STDMETHODIMP Flush(int redoOnly) override;
    STDMETHODIMP StartTracking(const char* nameOrId) override;
    STDMETHODIMP StopTracking() override;
    STDMETHODIMP_(int) IsTracking() override;
    STDMETHODIMP AddRecord(IUnknown* record) override;
    STDMETHODIMP DisableTracking() override;
    STDMETHODIMP EnableTracking() override;
    STDMETHODIMP SetLimit(unsigned limit) override;

    // The document goes: blocks and the disable counter are dropped and the
    // whole history freed while the model is still there.
    void CloseHistory();

    // For tests: groups kept (undo and redo part) and records of group i.
    size_t GroupCount() const { return m_groups.size(); }
    size_t UndoCount() const { return m_undoCount; }
    unsigned RecordCount(size_t group) const;

private:
    struct Group {
        std::unique_ptr<char[]> name; // null: no name
        std::vector<IMorUndoRecord*> records;
        ~Group();
    };

    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Applies the group's records between the notifications and hold-offs
    // that frame an undo or a redo.
    void Apply(Group& group, bool undo);
    void Trim();
    // Frees groups [first, last) and keeps the undo count in step.
    void FreeGroups(size_t first, size_t last);

    IMorDocument* m_document; // back pointer, no reference
    std::deque<std::unique_ptr<Group>> m_groups;
    // Groups [0, m_undoCount) are the undo part; the redo cursor is the
    // group at m_undoCount, none when it equals the group count.
    size_t m_undoCount;
    size_t m_records; // in all groups, undo and redo part
    int m_depth;
    int m_disabled;
    unsigned m_limit;
};

// The manager of a new document, with one reference.
HRESULT CreateUndoManager(IMorDocument* document, IMorUndoManager** out);
// The manager's history closed for the document's teardown.
void CloseUndoHistory(IMorUndoManager* manager);

} // namespace kmf::undo

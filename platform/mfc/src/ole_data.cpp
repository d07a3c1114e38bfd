// A file in memory, the data object read by format, and a window's drop target.
#include "ole_part.h"

#include "mfc/oledata.h"
#include "win/com.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/ole.h"

#include <algorithm>
#include <cstring>

// Brings outside data into a program from the clipboard or a drag. COleDataObject wraps an
// IDataObject pointer, asks it for formats and hands blocks out as an HGLOBAL or as a CMemFile.
// During a drag the system calls KvDropTargetPart, which holds the data object until the drag
// ends, turns screen points into client points and forwards the steps to the On... methods of
// COleDropTarget. A target gets these calls only between Register and Revoke.
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

// ---- a file in memory ----------------------------------------------------------------------------------------------

UINT CMemFile::Read(void* buffer, UINT count)
{
    // The inner min caps the position at the size, so the unsigned subtraction cannot wrap when
    // m_pos lies past the end. With 10 bytes and m_pos at 8, a request for 5 copies 2 and leaves
    // m_pos at 10.
    const size_t n = std::min<size_t>(count, m_data.size() - std::min(m_pos, m_data.size()));
    if (n) std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    const auto* bytes = static_cast<const BYTE*>(buffer);
    // A position past the end is pulled back to the end, so a write leaves no gap. With 10 bytes,
    // m_pos at 8 and 5 to write, 2 bytes are overwritten, 3 are appended and m_pos ends at 13.
    if (m_pos > m_data.size()) m_pos = m_data.size();
    const size_t over = std::min<size_t>(count, m_data.size() - m_pos);
    if (over) std::memcpy(m_data.data() + m_pos, bytes, over);
    m_data.insert(m_data.end(), bytes + over, bytes + count);
    m_pos += count;
}

// ---- the data object -------------------------------------------------------------------------------------------------

COleDataObject::~COleDataObject()
{
    Release();
}

// Takes no reference of its own: TRUE hands the caller's reference over, FALSE only borrows the
// pointer, which must then outlive the attachment.
void COleDataObject::Attach(IDataObject* lpDataObject, BOOL bAutoRelease)
{
    Release();
    m_lpDataObject = lpDataObject;
    m_bAutoRelease = bAutoRelease;
}

// Gives the pointer up without releasing it, so a reference held under auto-release passes to the
// caller.
IDataObject* COleDataObject::Detach()
{
    IDataObject* d = m_lpDataObject;
    m_lpDataObject = nullptr;
    m_formats.clear();
    return d;
}

void COleDataObject::Release()
{
    if (m_lpDataObject && m_bAutoRelease) m_lpDataObject->Release();
    m_lpDataObject = nullptr;
    m_formats.clear();
    m_nextFormat = 0;
}

BOOL COleDataObject::AttachClipboard()
{
    IDataObject* data = nullptr;
    // The clipboard call returns a reference that belongs to this code, hence the TRUE passed to
    // Attach.
    if (FAILED(::OleGetClipboard(&data)) || !data) return FALSE;
    Attach(data, TRUE);
    return TRUE;
}

IDataObject* COleDataObject::GetIDataObject(BOOL bAddRef)
{
    if (m_lpDataObject && bAddRef) m_lpDataObject->AddRef();
    return m_lpDataObject;
}

namespace {
// A structure from the caller wins outright, and cf and tymed are then ignored. Otherwise the
// request is for full content, with lindex -1 for the whole of it.
FORMATETC formatOf(CLIPFORMAT cf, LPFORMATETC given, DWORD tymed)
{
    if (given) return *given;
    return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed};
}
} // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    if (!m_lpDataObject) return FALSE;
    FORMATETC f = formatOf(cfFormat, lpFormatEtc, DWORD(-1));
    return m_lpDataObject->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc)
{
    if (!m_lpDataObject || !lpStgMedium) return FALSE;
    FORMATETC f = formatOf(cfFormat, lpFormatEtc, DWORD(-1));
    *lpStgMedium = STGMEDIUM{};
    return SUCCEEDED(m_lpDataObject->GetData(&f, lpStgMedium));
}

// A block returned from here belongs to the caller, who frees it with GlobalFree as GetFileData
// does.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    if (!m_lpDataObject) return nullptr;
    FORMATETC f = formatOf(cfFormat, lpFormatEtc, TYMED_HGLOBAL);
    // Set again because a structure from the caller may ask for other media, and the rest of the
    // method handles only a global block.
    f.tymed = TYMED_HGLOBAL;
    STGMEDIUM m{};
    if (FAILED(m_lpDataObject->GetData(&f, &m))) return nullptr;
    // The source can succeed and still answer with another medium or no block, so the medium is
    // released before giving up.
    if (m.tymed != TYMED_HGLOBAL || !m.hGlobal) {
        ReleaseStgMedium(&m);
        return nullptr;
    }
    // By the rules of STGMEDIUM, a null pUnkForRelease means the receiver frees the block.
    if (!m.pUnkForRelease) return m.hGlobal; // the caller's now
    // The block stays its owner's: the caller gets a copy.
    HGLOBAL copy = ::OleDuplicateData(m.hGlobal, cfFormat, GMEM_MOVEABLE);
    ReleaseStgMedium(&m);
    return copy;
}

CFile* COleDataObject::GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    HGLOBAL block = GetGlobalData(cfFormat, lpFormatEtc);
    if (!block) return nullptr;
    const SIZE_T size = ::GlobalSize(block);
    // A block of size zero is not locked, and bytes stays null, which gives an empty file instead
    // of a failure.
    const auto* bytes = static_cast<const BYTE*>(size ? ::GlobalLock(block) : nullptr);
    // The block is unlocked and freed right below, so the file must not go on pointing into it.
    CFile* file = new CMemFile(bytes, bytes ? UINT(size) : 0);
    if (bytes) ::GlobalUnlock(block);
    ::GlobalFree(block);
    return file;
}

// Reads the whole list at once, so GetNextFormat only steps through m_formats and the enumerator
// need not stay open.
void COleDataObject::BeginEnumFormats()
{
    m_formats.clear();
    m_nextFormat = 0;
    IEnumFORMATETC* e = nullptr;
    if (!m_lpDataObject || FAILED(m_lpDataObject->EnumFormatEtc(DATADIR_GET, &e)) || !e) return;
    FORMATETC f{};
    ULONG got = 0;
    while (e->Next(1, &f, &got) == S_OK && got == 1) {
        // The enumerator allocates ptd for its caller. It is freed and cleared before the copy is
        // stored, so m_formats holds no pointer to freed memory.
        if (f.ptd) ::CoTaskMemFree(f.ptd);
        f.ptd = nullptr;
        m_formats.push_back(f);
    }
    e->Release();
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc)
{
    if (!lpFormatEtc || m_nextFormat >= m_formats.size()) return FALSE;
    *lpFormatEtc = m_formats[m_nextFormat++];
    return TRUE;
}

// ---- the drop target -------------------------------------------------------------------------------------------------

struct KvDropTargetPart final : kvfx::TargetPart<IDropTarget> {
    explicit KvDropTargetPart(COleDropTarget* target) : TargetPart(target), m_owner(target) {}

    CPoint clientPoint(POINTL pt) const
    {
        POINT p{pt.x, pt.y};
        ::ScreenToClient(m_owner->m_hWnd, &p);
        return CPoint(p);
    }
    CWnd* window() const { return CWnd::FromHandle(m_owner->m_hWnd); }

    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        KV_PART_PROLOGUE();
        if (!effect) return E_INVALIDARG;
        // m_data only borrows the pointer. The reference kept in m_held is what keeps it valid,
        // since DragOver is not given the data again.
        m_data.Attach(data, FALSE);
        if (data) data->AddRef();
        m_held = data;
        *effect = m_owner->OnDragEnter(window(), &m_data, keys, clientPoint(pt)) & *effect;
        return S_OK;
    }
    STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        KV_PART_PROLOGUE();
        if (!effect) return E_INVALIDARG;
        // Saved first because the answer overwrites the same variable. If only copy is allowed, an
        // answer of move ends as none, while the scroll bit still passes the mask.
        const DWORD allowed = *effect;
        DWORD scroll = m_owner->OnDragScroll(window(), keys, clientPoint(pt));
        *effect = (scroll & DROPEFFECT_SCROLL) ? scroll : m_owner->OnDragOver(window(), &m_data, keys, clientPoint(pt));
        *effect &= allowed | DROPEFFECT_SCROLL;
        return S_OK;
    }
    STDMETHODIMP DragLeave() override
    {
        KV_PART_PROLOGUE();
        m_owner->OnDragLeave(window());
        forget();
        return S_OK;
    }
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        KV_PART_PROLOGUE();
        if (!effect) return E_INVALIDARG;
        const DWORD allowed = *effect;
        COleDataObject dropped;
        dropped.Attach(data, FALSE);
        const CPoint p = clientPoint(pt);
        // Asks once more at the drop point, as keys or position may have changed since the last
        // DragOver.
        DWORD chosen = m_owner->OnDragOver(window(), &dropped, keys, p) & allowed;
        DWORD result = m_owner->OnDropEx(window(), &dropped, chosen, allowed, p);
        // DWORD(-1) from OnDropEx means it did not handle the drop. OnDrop then runs only if an
        // effect was chosen, and a FALSE from it reports 0.
        if (result == DWORD(-1)) result = chosen && m_owner->OnDrop(window(), &dropped, chosen, p) ? chosen : 0;
        *effect = result & allowed;
        dropped.Detach();
        // No DragLeave follows a Drop, so the reference taken in DragEnter is let go here.
        forget();
        return S_OK;
    }

    // Ends a drag. Clearing m_held makes a repeated call harmless, so the target's destructor can
    // call it whether or not a drag is under way.
    void forget()
    {
        m_data.Detach();
        if (m_held) m_held->Release();
        m_held = nullptr;
    }

    COleDropTarget* m_owner;
    COleDataObject m_data;
    IDataObject* m_held = nullptr;
};

COleDropTarget::COleDropTarget() : m_pPart(new KvDropTargetPart(this))
{
    // Embedded in its window's object: no count ends it.
    m_dwRef = 1;
}

COleDropTarget::~COleDropTarget()
{
    // The window's registration goes first, so that the system no longer calls the part when it is
    // deleted.
    Revoke();
    m_pPart->forget();
    delete m_pPart;
}

IUnknown* COleDropTarget::GetInterface(REFIID iid)
{
    if (iid == IID_IDropTarget || iid == IID_IUnknown) return m_pPart;
    return CCmdTarget::GetInterface(iid);
}

BOOL COleDropTarget::Register(CWnd* pWnd)
{
    if (!pWnd || !pWnd->m_hWnd) return FALSE;
    // A target serves one window at a time. m_hWnd is set only after success, so a failed call
    // leaves the target unregistered, even if it served a window before.
    Revoke();
    if (FAILED(::RegisterDragDrop(pWnd->m_hWnd, m_pPart))) return FALSE;
    m_hWnd = pWnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (!m_hWnd) return;
    ::RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
}

// Entering counts as moving over, so a target that overrides only OnDragOver answers both.
DWORD COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

DWORD COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return FALSE;
}

DWORD COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DWORD, DWORD, CPoint)
{
    return DWORD(-1);
}

void COleDropTarget::OnDragLeave(CWnd*) {}

// Lacks the scroll bit, so DragOver goes on to ask OnDragOver.
DWORD COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

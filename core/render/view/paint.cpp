// CPaint: the view object that owns a window's mapper, back buffer and
// interface part.
#include "kmf/render/view.h"

#include "kmf/document/kw_doc.h"
#include "kmf/render/device.h"
#include "kmf/render/mapper.h"
#include "paint_view.h"

#include <cstdlib>
#include <new>

CPaint::CPaint(HWND window) : CObjBase(), m_hWnd(window), m_pView(new XMorView(this)) {}

CPaint::~CPaint()
{
    m_bDestroying = 1;
    m_pView->Close();
    if (CDestDevice* device = m_pDevice) {
        m_pDevice = nullptr;
        device->Release();
    }
    if (CMapper* mapper = m_pMapper) {
        m_pMapper = nullptr;
        mapper->Release();
    }
    delete m_pView;
    m_pView = nullptr;
}

unsigned CPaint::AddRef()
{
    // A tool that hears the view go (event 16) may take and drop references.
    if (m_bDestroying) return 0;
    return CObjBase::AddRef();
}

unsigned CPaint::Release()
{
    if (m_bDestroying) return 0;
    // The last reference: the drawing completes and the thread ends before
    // anything of the view goes.
    if (m_cRef == 1) m_pView->Close();
    return CObjBase::Release();
}

int CPaint::InitNew(const RECT* client, CKWDoc* document)
{
    if (!document || m_pMapper) return 0;
    m_pDocument = document;
    CUserUnit* unit = document->GetUserUnit();
    if (!unit) return 0;
    m_pMapper = new (std::nothrow) CMapper();
    if (!m_pMapper || !m_pMapper->OInit(&document->GetSheetUnit(), unit, client)) return 0;
    // The page lies inside the sheet: zooming to the page needs it.
    m_pMapper->SetPage(&document->GetPageRect());
    POINT origin = document->GetOrigin();
    m_pMapper->SetOrigin(&origin);
    m_pMapper->ZoomPage();
    auto* device = new (std::nothrow) CBmpScrDevice();
    if (!device) return 0;
    m_pDevice = device;
    SIZE size{0, 0};
    if (client) size = SIZE{std::abs(client->right - client->left), std::abs(client->bottom - client->top)};
    if (!device->Init(m_pMapper, m_hWnd, size)) return 0;
    if (FAILED(m_pView->MT_Init(device, document))) return 0;
    m_dwReserved = 1;
    return 1;
}

void CPaint::RestoreDB(CStdNode* page, CStdNode* master)
{
    if (!page && !master && m_pDocument) {
        page = m_pView->CurrentPageNode();
        if (page && m_pView->CurrentPageIndex() != 0) master = m_pDocument->GetMasterPage();
    }
    m_pView->Restore(page, master);
}

void CPaint::HandsOffDB()
{
    m_pView->HandsOff();
}

IMorView* CPaint::GetIMorView()
{
    m_pView->AddRef();
    return m_pView;
}

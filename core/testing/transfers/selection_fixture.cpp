/*
 * Prepares the selection class, the tool event service and the page renderer before the base
 * fixture makes the document, then fetches that document's selection.
 */
#include "selection_fixture.h"

#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/render/page.h"
#include "selection_test_util.h"

namespace transfer_test {

HRESULT NoToolInProgress(IUnknown*, IUnknown*, int, void*)
{
    return S_OK;
}

void SelectionFixture::SetUp()
{
    ASSERT_TRUE(InstallSelection());
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.KmfToolSendEventToDocument = m_toolEvents;
    KmfInstallNeighbourServices(&services);
    kmf::InstallPageRenderer();
    TransferFixture::SetUp();
    // A failed ASSERT returns only from the base SetUp, so it is checked here before doc is used.
    if (HasFatalFailure()) return;
    selection = SelectionOf(doc);
    ASSERT_NE(selection, nullptr);
}

} // namespace transfer_test

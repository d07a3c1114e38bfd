// The data exchange's test bench with the real selection: the transfer
// bench's document, its selection made through the selection's class row,
// the page renderer that draws copies, and a sender of tool events to the
// documents. Its programs link kmf_selection_objs and kmf_render_page_objs.
#pragma once

#include "kmf/interfaces/selection.h"
#include "transfer_test_util.h"

namespace transfer_test {

// A sender of tool events to a document (KmfToolSendEventToDocument).
using ToolEventSender = HRESULT (*)(IUnknown* document, IUnknown* sender, int event, void* data);

// No tool is in progress: every event is answered S_OK.
HRESULT NoToolInProgress(IUnknown* document, IUnknown* sender, int event, void* data);

class SelectionFixture : public TransferFixture {
protected:
    explicit SelectionFixture(ToolEventSender toolEvents = &NoToolInProgress) : m_toolEvents(toolEvents) {}
    void SetUp() override;

    // The document's selection (without a reference).
    IMorSelection* selection = nullptr;

private:
    ToolEventSender m_toolEvents;
};

} // namespace transfer_test

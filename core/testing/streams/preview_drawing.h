// The drawing of a saved drawing's preview in a test that links the page
// renderer and the draw context's objects: the renderer and the lent
// outlines installed as the library's start installs them, and the
// document neighbours put back as they were when the scope ends.
#pragma once

#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/render/lent_outlines.h"
#include "kmf/render/page.h"

namespace stream_test {

class PreviewDrawing {
public:
    PreviewDrawing() : m_before(kmf::DocNeighbours())
    {
        kmf::InstallPageRenderer();
        KMFDOCNEIGHBOURS drawing{};
        drawing.cbSize = sizeof drawing;
        drawing.LendOutline = &KmfLendOutline;
        kmf::InstallDocNeighbours(&drawing);
    }
    ~PreviewDrawing() { kmf::InstallDocNeighbours(&m_before); }
    PreviewDrawing(const PreviewDrawing&) = delete;
    PreviewDrawing& operator=(const PreviewDrawing&) = delete;

private:
    KMFDOCNEIGHBOURS m_before;
};

} // namespace stream_test

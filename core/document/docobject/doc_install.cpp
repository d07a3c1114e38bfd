// What the document model hands the runtime: the document object's
// constructor and its entries of the neighbour table.
#include "doc_links.h"
#include "model/doc_page_internal.h"
#include "doc_unknown.h"
#include "kmf/internal/document/document_classes.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/internal/document/link_installers.h"
#include "settings/settings_install.h"

namespace {

// Puts the document model into service. It first hands the runtime its own neighbour entries, then
// runs the installers of undo, layers, guidelines, named views and settings. The two tracking
// adapters look up the link table at each call instead of copying a pointer, so they reach the
// undo entries in force then, although they are registered before the undo links are installed.
HRESULT DisableTracking(IUnknown* document)
{
    return kmf::DocLinks().UndoDisableTracking(document);
}

HRESULT EnableTracking(IUnknown* document)
{
    return kmf::DocLinks().UndoEnableTracking(document);
}

} // namespace

namespace kmf {

IUnknown* NewDocument()
{
    return CDocUnknown::Create();
}

void InstallDocumentServices()
{
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.LoadSystemLayerNames = &kmf::doc::LoadSystemLayerNames;
    services.KmfUndoDisableTracking = &DisableTracking;
    services.KmfUndoEnableTracking = &EnableTracking;
    KmfInstallNeighbourServices(&services);
    kmf::undo::InstallUndoLinks();
    kmf::layers::InstallLayerLinks();
    kmf::guides::InstallGuideLinks();
    kmf::views::InstallNamedViewLinks();
    kmf::settings::InstallSettingsServices();
}

} // namespace kmf

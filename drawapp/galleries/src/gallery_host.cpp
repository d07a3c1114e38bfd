// The drawing application's host of the gallery pages.
#include "galleries/gallery_host.h"

namespace {

CGalleryAppHost* g_host = nullptr;

} // namespace

void SetGalleryAppHost(CGalleryAppHost* host)
{
    g_host = host;
}

CGalleryAppHost* GalleryAppHost()
{
    return g_host;
}

// The bitmap library operations that the styles call
// (kmf/internal/text/bitmap_services.h): kbl32c's own unless a test installs others.
#include "kmf/internal/text/bitmap_services.h"
#include "kmf/internal/text/bitmap_services_testing.h"

#include "kbl32c.h"

#include <mutex>

namespace kmf {

namespace {

// Styles reach the bitmap library through one replaceable table, and each install starts again
// from the defaults before laying the caller's entries over them.
constexpr KMFBITMAPSERVICES kDefaults = {sizeof(KMFBITMAPSERVICES), &::KBLCreateImageFrom, &::KBLCompareImages};

std::mutex g_lock;
KMFBITMAPSERVICES g_services = kDefaults;

} // namespace

const KMFBITMAPSERVICES& BitmapServices()
{
    return g_services;
}

} // namespace kmf

void KmfInstallBitmapServices(const KMFBITMAPSERVICES* services)
{
    std::lock_guard<std::mutex> hold(kmf::g_lock);
    kmf::g_services = kmf::kDefaults;
    // Null therefore restores the defaults.
    if (!services) return;
    // An entry is read only if cbSize reaches past its offset, so a caller with a shorter table
    // leaves the later entry at its default; a null entry does the same.
    const UINT size = services->cbSize < sizeof(KMFBITMAPSERVICES) ? services->cbSize : sizeof(KMFBITMAPSERVICES);
    if (size > offsetof(KMFBITMAPSERVICES, KBLCreateImageFrom) && services->KBLCreateImageFrom)
        kmf::g_services.KBLCreateImageFrom = services->KBLCreateImageFrom;
    if (size > offsetof(KMFBITMAPSERVICES, KBLCompareImages) && services->KBLCompareImages)
        kmf::g_services.KBLCompareImages = services->KBLCompareImages;
}

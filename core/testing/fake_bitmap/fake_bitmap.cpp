/*
 * Copies and compares images in place of the real operations, and counts each call in one shared
 * log. The log also steers the answers: both functions look at its fields at call time, so a test
 * sets them beforehand. Installing and uninstalling leave the log alone, so clearing it is a
 * separate step.
 */
#include "fake_bitmap.h"
#include "kmf/internal/text/bitmap_services_testing.h"

#include "kbl32c.h"

#include <cstring>

namespace kmf_fake_bitmap {

namespace {

Log g_log;

int Entries(int depth)
{
    // Depth 4 gives 16 palette entries and depth 24 gives 0, which skips the palette loops.
    return depth <= 8 ? 1 << depth : 0;
}

short WINAPI FakeCreateImageFrom(short image, int flag)
{
    // Logged before the checks, so refused copies count too.
    ++g_log.copies;
    g_log.lastCopyFlag = flag;
    g_log.lastCopied = image;
    if (g_log.failCopies || KBLWidth(image) <= 0) return 0;
    const short copy = KBLCreateImage(KBLWidth(image), KBLHeight(image), KBLbpp(image));
    if (!copy) return 0;
    std::memcpy(KBLGetBits(copy), KBLGetBits(image), KBLSizeImage(image));
    for (int i = 0; i < Entries(KBLbpp(image)); ++i) KBLSetColorToPalette(copy, i, KBLGetColorFromPalette(image, i));
    return copy;
}

BOOL WINAPI FakeCompareImages(short first, short second)
{
    ++g_log.compares;
    if (g_log.compareAnswer >= 0) return g_log.compareAnswer;
    if (KBLWidth(first) <= 0 || KBLWidth(first) != KBLWidth(second) || KBLHeight(first) != KBLHeight(second) ||
        KBLbpp(first) != KBLbpp(second) || KBLSizeImage(first) != KBLSizeImage(second))
        return FALSE;
    for (int i = 0; i < Entries(KBLbpp(first)); ++i)
        if (KBLGetColorFromPalette(first, i) != KBLGetColorFromPalette(second, i)) return FALSE;
    return std::memcmp(KBLGetBits(first), KBLGetBits(second), KBLSizeImage(first)) == 0;
}

} // namespace

void Install()
{
    const KMFBITMAPSERVICES services = {sizeof(KMFBITMAPSERVICES), &FakeCreateImageFrom, &FakeCompareImages};
    KmfInstallBitmapServices(&services);
}

void Uninstall()
{
    KmfInstallBitmapServices(nullptr);
}

Log& GetLog()
{
    return g_log;
}

void ResetLog()
{
    g_log = Log{};
}

} // namespace kmf_fake_bitmap

// How a printer job's pages are compressed.
#pragma once

#include "win/types.h"

namespace kvgdi {

// While one is alive on a thread, the toolkit's PDF engine deflates the page
// content it writes on that thread with the parameters measured for pages
// (page_deflate.cpp); every other deflate keeps zlib's own.
class KV_EXPORT PageDeflateScope {
public:
    PageDeflateScope();
    ~PageDeflateScope();
    PageDeflateScope(const PageDeflateScope&) = delete;
    PageDeflateScope& operator=(const PageDeflateScope&) = delete;

private:
    bool outer_;
};

// The deflateTune parameters a page's content is written with.
struct PageDeflateTuning {
    int goodLength, maxLazy, niceLength, maxChain;
};
inline constexpr PageDeflateTuning kPageDeflateTuning{8, 128, 258, 32};

} // namespace kvgdi

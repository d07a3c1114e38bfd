// The PDF engine deflates each page's content stream at zlib's default level
// and has no setting for it. A page of drawing operators is so repetitive
// that the default's long match chains cost as much as drawing the page
// (about 8 ms for a 200 kB page of 1,000 objects); a shorter chain with
// longer lazy matches deflates it in about 4.4 ms, 3 % larger. The engine
// reaches zlib through deflateInit_, resolved in the program's global scope,
// where this library comes before zlib: the definition below takes those
// calls, passes them on to zlib's, and tunes only the streams a printer job
// writes its pages with (PageDeflateScope) at the default level.
#include "page_deflate.h"
#include <dlfcn.h>
#include <zlib.h>

namespace kvgdi {
namespace {
thread_local bool t_writingPage = false;
}

PageDeflateScope::PageDeflateScope() : outer_(!t_writingPage)
{
    t_writingPage = true;
}

PageDeflateScope::~PageDeflateScope()
{
    if (outer_) t_writingPage = false;
}

} // namespace kvgdi

extern "C" KV_EXPORT int deflateInit_(z_streamp strm, int level, const char* version, int streamSize)
{
    using Init = int (*)(z_streamp, int, const char*, int);
    static const Init zlibInit = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "deflateInit_"));
    if (!zlibInit) return Z_VERSION_ERROR;
    const int rc = zlibInit(strm, level, version, streamSize);
    if (rc == Z_OK && kvgdi::t_writingPage && level == Z_DEFAULT_COMPRESSION) {
        const auto& t = kvgdi::kPageDeflateTuning;
        deflateTune(strm, t.goodLength, t.maxLazy, t.niceLength, t.maxChain);
    }
    return rc;
}

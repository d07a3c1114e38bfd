// gdsfTranslateFile: the source read whole, played into the writer its
// target's extension names, the target replaced only by a complete file.
#include "iepack/translate.h"

#include "atomic_file.h"
#include "cairo_canvas.h"
#include "dxf_writer.h"
#include "hpgl_writer.h"
#include "translate_internal.h"
#include "wmf_player.h"

#include "kmf/interfaces/filters.h"
#include "win/errors.h"
#include "win/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <type_traits>

namespace iepack {
namespace {

// Turns a metafile on disk into a PDF, EPS, DXF or HPGL file and reports the outcome as an
// HRESULT. The entry point checks its arguments and the target's extension, reads the source into
// memory, and only then opens the target, so an unknown extension or an unreadable source ends the
// call earlier. The chosen writer sends its bytes to the AtomicFile through the Output interface;
// a successful play ends in commit, a failed one in discard.
HRESULT translateErrno(int err)
{
    return HRESULT_FROM_WIN32(kvErrorFromErrno(err));
}

HRESULT readSource(const std::string& path, std::vector<uint8_t>& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return translateErrno(errno);
    struct stat st {};
    HRESULT hr = S_OK;
    if (::fstat(fd, &st) != 0) {
        // Converted at once, because the close further down may change errno.
        hr = translateErrno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        // A directory or pipe has no st_size that tells how much to read.
        hr = IEPACK_E_METAFILE;
    } else if (static_cast<uint64_t>(st.st_size) > kMaxSourceBytes) {
        // Tested before the resize, so an oversized source costs no allocation.
        hr = IEPACK_E_TOO_LARGE;
    } else {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                hr = translateErrno(errno);
                break;
            }
            // The file may have shrunk since fstat; the resize after the loop then cuts the buffer
            // to the bytes that arrived.
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return hr;
}

} // namespace

std::optional<TargetFormat> formatOf(const std::string& path)
{
    // Both separators end the directory part, so a dot in a folder name is not taken for an
    // extension: "out.v2\plan" leaves "plan" and gives nullopt.
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A name that only starts with a dot, such as ".pdf", has no extension.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "pdf" || ext == "ai") return TargetFormat::Pdf;
    if (ext == "eps") return TargetFormat::Eps;
    if (ext == "dxf") return TargetFormat::Dxf;
    if (ext == "plt" || ext == "hgl") return TargetFormat::Hpgl;
    return std::nullopt;
}

std::unique_ptr<Canvas> makeWriter(TargetFormat format, Output& out)
{
    switch (format) {
    case TargetFormat::Pdf: return std::make_unique<CairoCanvas>(CairoCanvas::Kind::Pdf, out);
    case TargetFormat::Eps: return std::make_unique<CairoCanvas>(CairoCanvas::Kind::Eps, out);
    case TargetFormat::Dxf: return std::make_unique<DxfWriter>(out);
    case TargetFormat::Hpgl: return std::make_unique<HpglWriter>(out);
    }
    return nullptr;
}

HRESULT translateBits(const uint8_t* data, size_t size, TargetFormat format, Output& out)
{
    std::unique_ptr<Canvas> writer = makeWriter(format, out);
    switch (play(data, size, *writer)) {
    case PlayResult::Ok: return S_OK;
    case PlayResult::WriterFailed: return IEPACK_E_WRITE;
    default: return IEPACK_E_METAFILE;
    }
}

} // namespace iepack

using namespace iepack;

// The core calls the entry through the type of its filter interfaces.
static_assert(std::is_same_v<decltype(&gdsfTranslateFile), KmfTranslateFileProc>);

IEPACK_API HRESULT gdsfTranslateFile(const char* sourceMetafile, const char* targetPath, HWND)
{
    if (!sourceMetafile || !targetPath || !*sourceMetafile || !*targetPath) return E_INVALIDARG;
    const std::optional<TargetFormat> format = formatOf(targetPath);
    if (!format) return IEPACK_E_FORMAT;
    std::vector<uint8_t> bits;
    HRESULT hr = readSource(kvNativePath(sourceMetafile), bits);
    if (FAILED(hr)) return hr;
    AtomicFile file(kvNativePath(targetPath));
    hr = file.open();
    if (FAILED(hr)) return hr;
    // Running out of memory while playing becomes an ordinary failure, so the partial target is
    // still discarded below.
    try {
        hr = translateBits(bits.data(), bits.size(), *format, file);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // A write that failed says why.
    if (hr == IEPACK_E_WRITE && FAILED(file.error())) hr = file.error();
    if (FAILED(hr)) {
        file.discard();
        return hr;
    }
    return file.commit();
}

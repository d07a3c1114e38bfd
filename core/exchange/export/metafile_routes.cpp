// The metafile routes of an export: the page or the selection rendered into
// a Windows metafile (with its placeable header) or an enhanced metafile,
// with the options the caller passes or the drawing application asks for,
// written whole or not at all.
#include "export_internal.h"

#include "filter_internal.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/device.h"
#include "kmf/runtime/library.h"
#include "win/atomic_file.h"
#include "win/metafile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include <vector>

namespace kmf::exchange {

namespace {

// The export parameters of the metafile routes.
enum : int {
    kParamOptionsGiven = 200,
    kParamRenderOptionA = 201,
    kParamRenderOptionB = 202,
    kParamPlaceable = 203,
};

// The drawing application's metafile export options (its settings group).
enum : int {
    kItemMetafileOptions = 60, // run, then read: 1 when confirmed
    kItemPlaceable = 61,
    kItemRenderOptionA = 62,
    kItemRenderOptionB = 63,
};

constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr double kWindowSide = 32000; // the renderer's metafile window, larger side

struct MetafileOptions {
    bool placeable = true;
    bool renderA = false;
    bool renderB = false;
};

LONG QueryItem(IMorUIManager* manager, int row, int item)
{
    LONG answer = 0;
    if (manager->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&answer)) != S_OK) return 0;
    return answer;
}

// The options of the request: the caller's parameters, then the drawing
// application's options item unless they were given. S_FALSE: cancelled.
HRESULT ChooseOptions(const tagMorExportRequest& request, bool enhanced, MetafileOptions* options)
{
    bool given = request.optionsGiven != 0;
    for (int i = 0; i < request.count && request.codes && request.values; ++i) {
        const bool on = request.values[i] != 0;
        switch (request.codes[i]) {
        case kParamOptionsGiven: given = on; break;
        case kParamRenderOptionA: options->renderA = on; break;
        case kParamRenderOptionB: options->renderB = on; break;
        case kParamPlaceable:
            if (!enhanced) options->placeable = on;
            break;
        default: break;
        }
    }
    if (!given) {
        IMorUIManager* manager = KmfGetGlobalUIManager(FALSE);
        if (manager) {
            int row = -1;
            if (SUCCEEDED(manager->FindGroup(GUID_AppSettingsGroup, &row)) && row != -1) {
                const LONG_PTR argument = enhanced || request.placeableForced ? 1 : 0;
                manager->ExecuteItem(row, kItemMetafileOptions, argument, 0);
                if (QueryItem(manager, row, kItemMetafileOptions) != 1) {
                    reinterpret_cast<IUnknown*>(manager)->Release();
                    return S_FALSE;
                }
                if (!enhanced) options->placeable = request.placeableForced || QueryItem(manager, row, kItemPlaceable);
                options->renderA = QueryItem(manager, row, kItemRenderOptionA) != 0;
                options->renderB = QueryItem(manager, row, kItemRenderOptionB) != 0;
            }
            reinterpret_cast<IUnknown*>(manager)->Release();
        }
    }
    if (request.placeableForced) options->placeable = true;
    return S_OK;
}

tagDEVICETYPE DeviceOf(const MetafileOptions& options)
{
    tagDEVICETYPE device{};
    device.dwType = (options.renderA ? 0x200u : 0u) | (options.renderB ? DEVTYPE_GDIPENS : 0u);
    device.dwReserved = 1; // colour
    device.dwQuality = REDRAW_TRANSPARENCY;
    return device;
}

// The bytes go to the request's descriptor, or to its path whole.
HRESULT Deliver(const tagMorExportRequest& request, const void* head, size_t headBytes, const std::vector<BYTE>& bits)
{
    if (request.descriptor >= 0) {
        const bool written = WriteAll(request.descriptor, head, headBytes) &&
                             WriteAll(request.descriptor, bits.data(), bits.size()) && fsync(request.descriptor) == 0;
        return written ? S_OK : E_FAIL;
    }
    return WriteFileAtomically(request.path, head, headBytes, bits.data(), bits.size()) ? S_OK : E_FAIL;
}

// The viewport's extents the picture sets first, in the reference device's
// pixels.
bool ViewportOf(const std::vector<BYTE>& bits, SIZE* viewport)
{
    auto word = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bits.data() + at, 4);
        return v;
    };
    for (size_t at = 0; at + 8 <= bits.size();) {
        const uint32_t type = word(at), size = word(at + 4);
        if (size < 8 || size % 4 || size > bits.size() - at || type == EMR_EOF) return false;
        if (type == EMR_SETVIEWPORTEXTEX && size >= 16) {
            viewport->cx = static_cast<LONG>(word(at + 8));
            viewport->cy = static_cast<LONG>(word(at + 12));
            return viewport->cx > 0 && viewport->cy > 0;
        }
        at += size;
    }
    return false;
}

// The renderer draws the document rectangle into the picture's client, a
// margin inside the whole (its window): on the reference device the drawing
// comes out smaller than itself by the margin, and a reader or an import,
// which measures what a picture draws by the reference device's pixels,
// takes it back at that size. The header is made to say the drawing's own
// scale: the frame is the whole window at that scale (the document rectangle
// grown by the margin, as a Windows metafile's placeable size is), and the
// reference device has as many fewer pixels over its millimetres, so that
// the frame still covers the same pixels and players draw it as before.
// 16 times the pixels and millimetres keep the pitch to a sixteenth of a
// pixel.
void ScaleHeaderToTheDrawing(std::vector<BYTE>& bits, const RECT& documentRect)
{
    constexpr size_t kBounds = 8, kFrame = 24, kDevice = 72, kMillimetres = 80;
    if (bits.size() < kMillimetres + 8) return;
    // The renderer's window: the larger side 32000 units, the client 1 % of
    // each side less on every side.
    const double width = std::max(std::fabs(static_cast<double>(documentRect.right) - documentRect.left), 1.0);
    const double height = std::max(std::fabs(static_cast<double>(documentRect.bottom) - documentRect.top), 1.0);
    const double s = std::min(kWindowSide / width, kWindowSide / height);
    const double w = std::max(std::round(width * s), 1.0), h = std::max(std::round(height * s), 1.0);
    const double cw = w - 1 - 2 * std::round((w - 1) / 100), ch = h - 1 - 2 * std::round((h - 1) / 100);
    if (!(cw > 0) || !(ch > 0)) return;
    const double kx = w / cw, ky = h / ch;
    auto get = [&](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, bits.data() + at, 4);
        return v;
    };
    auto put = [&](size_t at, double v) {
        const auto n = static_cast<int32_t>(std::lround(v));
        std::memcpy(bits.data() + at, &n, 4);
    };
    const int32_t devX = get(kDevice), devY = get(kDevice + 4), mmX = get(kMillimetres), mmY = get(kMillimetres + 4);
    if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0 || mmX > INT32_MAX / 16 || mmY > INT32_MAX / 16) return;
    // The bounds are the drawing's rectangle, its edges rounded to the
    // nearest pixel, so that their width and height give its size within a
    // pixel (the recorder's are the ink's grown by a pixel or two for the
    // pens, a few pixels of a small picture): the document rectangle fitted
    // into the client and centred, on the viewport's pixels.
    SIZE viewport{};
    if (!ViewportOf(bits, &viewport)) viewport = SIZE{};
    if (viewport.cx > 0 && get(kBounds + 8) >= get(kBounds) && get(kBounds + 12) >= get(kBounds + 4)) {
        const double fit = std::min(cw / width, ch / height);
        const double x0 = std::round((w - 1) / 100) + (cw - width * fit) / 2;
        const double y0 = std::round((h - 1) / 100) + (ch - height * fit) / 2;
        const double px = viewport.cx / w, py = viewport.cy / h;
        put(kBounds, x0 * px);
        put(kBounds + 4, y0 * py);
        put(kBounds + 8, (x0 + width * fit) * px);
        put(kBounds + 12, (y0 + height * fit) * py);
    }
    const int32_t left = get(kFrame), top = get(kFrame + 4), right = get(kFrame + 8), bottom = get(kFrame + 12);
    const double frameW = (static_cast<double>(right) - left) * kx, frameH = (static_cast<double>(bottom) - top) * ky;
    put(kFrame + 8, left + frameW);
    put(kFrame + 12, top + frameH);
    // The window covers the viewport: the frame is as many pixels, the
    // viewport's pitch (a pixel fewer than the frame at the device's own).
    if (viewport.cx > 0 && viewport.cy > 0 && frameW >= 1 && frameH >= 1) {
        put(kDevice, 16.0 * mmX * viewport.cx * 100 / frameW);
        put(kDevice + 4, 16.0 * mmY * viewport.cy * 100 / frameH);
    } else {
        put(kDevice, 16.0 * devX / kx);
        put(kDevice + 4, 16.0 * devY / ky);
    }
    put(kMillimetres, 16.0 * mmX);
    put(kMillimetres + 4, 16.0 * mmY);
    // A header with the device's size in micrometres as well.
    constexpr size_t kMicrometres = 100;
    if (static_cast<uint32_t>(get(4)) >= kMicrometres + 8 && bits.size() >= kMicrometres + 8) {
        const int32_t umX = get(kMicrometres), umY = get(kMicrometres + 4);
        if (umX > 0 && umY > 0 && umX <= INT32_MAX / 16 && umY <= INT32_MAX / 16) {
            put(kMicrometres, 16.0 * umX);
            put(kMicrometres + 4, 16.0 * umY);
        }
    }
}

} // namespace

std::array<BYTE, 22> PlaceableHeader(LONG width, LONG height)
{
    LONG w = width < 0 ? 0 : width, h = height < 0 ? 0 : height;
    int inch = 25400;
    while (w > 32000 || h > 32000) {
        w /= 2;
        h /= 2;
        if (inch > 1) inch /= 2;
    }
    const WORD words[10] = {static_cast<WORD>(kPlaceableKey & 0xFFFF),
                            static_cast<WORD>(kPlaceableKey >> 16),
                            0,
                            0,
                            0,
                            static_cast<WORD>(w),
                            static_cast<WORD>(h),
                            static_cast<WORD>(inch),
                            0,
                            0};
    WORD checksum = 0;
    std::array<BYTE, 22> header{};
    for (int i = 0; i < 10; ++i) {
        checksum ^= words[i];
        header[2 * i] = static_cast<BYTE>(words[i] & 0xFF);
        header[2 * i + 1] = static_cast<BYTE>(words[i] >> 8);
    }
    header[20] = static_cast<BYTE>(checksum & 0xFF);
    header[21] = static_cast<BYTE>(checksum >> 8);
    return header;
}

bool WriteAll(int descriptor, const void* bytes, size_t size)
{
    const auto* at = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        const ssize_t done = write(descriptor, at, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* head, size_t headBytes, const void* body,
                         size_t bodyBytes)
{
    KvAtomicFile file(path);
    if (file.open() != 0) return false;
    file.write(head, headBytes);
    file.write(body, bodyBytes);
    return file.commit() == 0;
}

HRESULT ExportWindowsMetafile(tagMorExportRequest& request)
{
    MetafileOptions options;
    if (ChooseOptions(request, false, &options) != S_OK) return S_FALSE;
    tagDEVICETYPE device = DeviceOf(options);
    METAFILEPICT picture{};
    HRESULT hr = request.document->RenderToMetafile(&picture, request.page, &request.bounds, nullptr, nullptr, &device,
                                                    0, request.renderFlags, 0, TRUE);
    if (FAILED(hr) || !picture.hMF) return E_FAIL;
    const UINT size = GetMetaFileBitsEx(picture.hMF, 0, nullptr);
    std::vector<BYTE> bits(size);
    const bool copied = size && GetMetaFileBitsEx(picture.hMF, size, bits.data()) == size;
    DeleteMetaFile(picture.hMF);
    if (!copied) return E_FAIL;
    const std::array<BYTE, 22> header =
        PlaceableHeader(request.bounds.right - request.bounds.left, request.bounds.bottom - request.bounds.top);
    return Deliver(request, header.data(), options.placeable ? header.size() : 0, bits);
}

HRESULT ExportEnhancedMetafile(tagMorExportRequest& request)
{
    MetafileOptions options;
    if (ChooseOptions(request, true, &options) != S_OK) return S_FALSE;
    tagDEVICETYPE device = DeviceOf(options);
    HENHMETAFILE picture = nullptr;
    HRESULT hr = request.document->RenderToEnhMetafile(&picture, request.page, &request.bounds, nullptr, nullptr,
                                                       &device, 0, request.renderFlags, 0, TRUE);
    if (FAILED(hr) || !picture) return E_FAIL;
    const UINT size = GetEnhMetaFileBits(picture, 0, nullptr);
    std::vector<BYTE> bits(size);
    const bool copied = size && GetEnhMetaFileBits(picture, size, bits.data()) == size;
    DeleteEnhMetaFile(picture);
    if (!copied) return E_FAIL;
    ScaleHeaderToTheDrawing(bits, request.bounds);
    return Deliver(request, nullptr, 0, bits);
}

} // namespace kmf::exchange

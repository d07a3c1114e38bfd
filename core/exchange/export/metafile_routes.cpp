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

#include <cerrno>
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
    return Deliver(request, nullptr, 0, bits);
}

} // namespace kmf::exchange

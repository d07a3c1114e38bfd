// What other programs put on the desktop's clipboard or drop on a window
// reaches the suite's readers byte for byte: metafile pictures and enhanced
// metafiles, bitmap files, the private drawing block (its header fields,
// its copy and the native filter's records), dropped file lists, and the
// text a dropped drawing takes its file name from. None of them may read
// past what arrived, and what they hand out must hold together.
//
// Input: one selector byte, then the data.
//   0 image/x-wmf as CF_METAFILEPICT    1 image/x-emf as CF_ENHMETAFILE
//   2 image/bmp as CF_DIB               3 the private block
//   4 a CF_HDROP block                  5 the text of a dropped drawing
//   6 text/plain as CF_TEXT
#include "exchange_internals.h"
#include "kmf_file_internal.h"

#include "kmf/exchange/data_object.h"
#include "win/clipboard_mime.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/metafile.h"
#include "win/shell.h"
#include "win/user.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

// A decoded handle is freed the way the clipboard frees it, and encodes
// again as its type.
void DecodeAndEncode(UINT format, const char* mime, const std::uint8_t* data, std::size_t size)
{
    HANDLE handle = kvClipboardDecode(format, mime, data, size);
    if (!handle) return;
    if (format == CF_METAFILEPICT) {
        const SIZE_T held = GlobalSize(handle);
        Check(held >= sizeof(METAFILEPICT));
        const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(handle));
        Check(picture && picture->hMF);
        Check(GetMetaFileBitsEx(picture->hMF, 0, nullptr) > 0);
        GlobalUnlock(handle);
    } else if (format == CF_ENHMETAFILE) {
        Check(GetEnhMetaFileBits(static_cast<HENHMETAFILE>(handle), 0, nullptr) > 0);
    } else if (format == CF_DIB) {
        const SIZE_T held = GlobalSize(handle);
        Check(held >= sizeof(BITMAPINFOHEADER));
    }
    std::string again;
    kvClipboardEncode(format, handle, mime, &again);
    kvClipboardFreeData(format, handle);
}

HGLOBAL BlockOf(const std::uint8_t* data, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return nullptr;
    if (size) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    return block;
}

void PrivateBlock(const std::uint8_t* data, std::size_t size)
{
    const UINT drawing = RegisterClipboardFormatA(kKmfPrivateFormatName);
    HANDLE decoded = kvClipboardDecode(drawing, "application/x-kavren-drawing", data, size);
    if (decoded) kvClipboardFreeData(drawing, decoded);

    HGLOBAL block = BlockOf(data, size);
    if (!block) return;
    DWORD stated = 0, style = 0;
    const HRESULT fields = kmf::exchange::ReadPrivateFields(block, &stated, &style);
    HGLOBAL copy = nullptr;
    const HRESULT copied = kmf::exchange::CopyPrivateBlock(block, &copy);
    Check(SUCCEEDED(fields) == SUCCEEDED(copied));
    if (copy) {
        // Never more than the block holds, never more than it states.
        const SIZE_T held = GlobalSize(copy);
        Check(held <= (size ? size : 1));
        Check(held <= (stated ? stated : 1));
        GlobalFree(copy);
    }
    GlobalFree(block);

    // The native filter's reading of the block (or of a file).
    std::vector<kmf::file::RecordSpan> records;
    if (kmf::file::ParseRecords(data, size, &records) == S_OK) {
        for (const kmf::file::RecordSpan& r : records) {
            Check(r.bytes >= data && r.size <= size && r.bytes + r.size <= data + size);
            Check(r.size >= 28);
            DWORD counted = 0;
            std::memcpy(&counted, r.bytes, 4);
            Check(counted >= 28 && counted <= r.size);
        }
    }
}

void DroppedFiles(const std::uint8_t* data, std::size_t size)
{
    HGLOBAL block = BlockOf(data, size);
    if (!block) return;
    auto* drop = static_cast<HDROP>(block);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    Check(count <= size);
    char name[16];
    for (UINT i = 0; i < count && i < 64; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::vector<char> whole(length + 1, 'x');
        Check(DragQueryFileA(drop, i, whole.data(), length + 1) == length);
        Check(whole[length] == 0);
        const UINT cut = DragQueryFileA(drop, i, name, sizeof name);
        Check(cut < sizeof name && name[cut] == 0);
    }
    POINT at{};
    DragQueryPoint(drop, &at);
    DragFinish(drop);
}

void DropName(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = kmf::exchange::DropFileName(text);
    Check(!name.empty() && name.size() <= 200);
    Check(name[0] != '.');
    Check(name.find("..") == std::string::npos);
    for (unsigned char c : name) Check(c >= 0x20 && c != 0x7F && c != '/' && c != '\\');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t selector = data[0] % 7;
    ++data;
    --size;
    switch (selector) {
    case 0: DecodeAndEncode(CF_METAFILEPICT, "image/x-wmf", data, size); break;
    case 1: DecodeAndEncode(CF_ENHMETAFILE, "image/x-emf", data, size); break;
    case 2: DecodeAndEncode(CF_DIB, "image/bmp", data, size); break;
    case 3: PrivateBlock(data, size); break;
    case 4: DroppedFiles(data, size); break;
    case 5: DropName(data, size); break;
    default: DecodeAndEncode(CF_TEXT, "text/plain", data, size); break;
    }
    return 0;
}

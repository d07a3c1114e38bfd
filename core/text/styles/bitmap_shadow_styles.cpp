// The bitmap style (one image of the bitmap library, shared by bitmap fills
// through its id) and the shadow style, with the matrix that places a shadow.
#include "kbl32c.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/internal/text/bitmap_services.h"
#include "kmf/internal/text/style_classes.h"
#include "kmf/text/style_records.h"
#include "fixed_body_style.h"
#include "record_check.h"
#include "style_base.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kmf {

namespace {

// A handle names an image of this process's image table.
bool LiveImage(short image)
{
    // Zero means no image and is settled without asking the library; any other handle counts as
    // live when the library reports a width for it.
    return image != 0 && KBLWidth(image) > 0;
}

// One entry for each value a pixel can take: 2 for 1 bit, 16 for 4 bits, 256 for 8 bits. Deeper
// images have no palette and give 0.
int PaletteEntries(int bitsPerPixel)
{
    return bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
}

// The carried image of a version-1 record whose layout was checked.
short ImageFromRecord(const tagMORTRANSPORTHEADER* record)
{
    const BYTE* bytes = RecordBytes(record) + kBitmapRecordImage;
    const auto* head = reinterpret_cast<const tagMORBITMAPIMAGE*>(bytes);
    const short image = KBLCreateImage(head->nWidth, head->nHeight, head->nBitsPerPixel);
    if (!image) return 0;
    BYTE* bits = KBLGetBits(image);
    // The library's own size for the new image must equal the byte count in the record, because
    // that count decides how much is copied into its bits. On a mismatch the new image is deleted,
    // so nothing is left behind.
    if (!bits || KBLSizeImage(image) != head->cbBits) {
        KBLDeleteImage(image);
        return 0;
    }
    // Both dwBits and dwColors count from the start of the image block, not from the start of the
    // record.
    std::memcpy(bits, bytes + head->dwBits, head->cbBits);
    const auto* colours = reinterpret_cast<const COLORREF*>(bytes + head->dwColors);
    for (DWORD i = 0; i < head->nColors; ++i) KBLSetColorToPalette(image, static_cast<int>(i), colours[i]);
    return image;
}

// Bytes of the carried form of an image: header, handle word, image block.
UINT CarriedSize(short image)
{
    const int depth = KBLbpp(image);
    // Each palette entry takes 4 bytes. An 8-bit image with 1000 bytes of bits adds 4 * 256 + 1000
    // = 2024 bytes to the fixed part.
    return kBitmapRecordImage + sizeof(tagMORBITMAPIMAGE) + 4 * PaletteEntries(depth) + KBLSizeImage(image);
}

// ---------------------------------------------------------------------------
class CBitmapStyle final : public CStyleClass<CBitmapStyle, KvIids<IMorBitmapStyle, IID_IMorBitmapStyle>> {
public:
    CBitmapStyle()
    {
        // Its image is whole in itself: nothing to resolve.
        m_flags &= ~STYLEFLAG_RESOLVE;
        // Publishes a block holding 0, the handle for no image. Image() answers 0 for a missing
        // block as well, so both states read alike.
        Replace(0);
    }
    ~CBitmapStyle() override { FreeImage(PublishedData()); }

    const CLSID& ClassId() const override { return CLSID_CBitmapStyle; }

    HRESULT TakeData(const void* data, IMorStyleTable*) override
    {
        const short from = *static_cast<const short*>(data);
        // A source without an image counts as success and leaves this style's image as it is.
        if (!from) return S_OK;
        return TakeCopy(from);
    }

    STDMETHODIMP Compare(IMorStyle* other) override
    {
        HRESULT hr = CStyleBase::Compare(other);
        if (hr != S_OK) return hr;
        IMorBitmapStyle* theirs = nullptr;
        if (FAILED(other->QueryInterface(IID_IMorBitmapStyle, reinterpret_cast<void**>(&theirs))) || !theirs)
            return S_FALSE;
        // The handle still belongs to the other style and is just read for the comparison, so it
        // must not be deleted here.
        const short image = static_cast<short>(theirs->GetImage());
        theirs->Release();
        return BitmapServices().KBLCompareImages(Image(), image) ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetCategory(GUID* category) override { return WriteCategory(category, STYLECAT_BITMAP); }

    // Only its own kind; a bitmap takes no name and no references from records.
    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || RecordKind(record) != STYLEREC_BITMAP) return E_INVALIDARG;
        const HRESULT hr = CheckRecordLayout(record, record->cbSize, 0);
        if (FAILED(hr)) return hr;
        if (record->dwVersion == BITMAPREC_IMAGE) {
            const short image = ImageFromRecord(record);
            if (!image) return E_OUTOFMEMORY;
            // This image was made for the style alone, so it is handed over as it is and not
            // copied again.
            return Replace(image);
        }
        // An image of this process: checked against the image table, then
        // copied; the record's image stays the sender's.
        const short handle = static_cast<short>(RecordBytes(record)[kBitmapRecordHandle] |
                                                RecordBytes(record)[kBitmapRecordHandle + 1] << 8);
        // The handle is put together low byte first, so the bytes 0x34 and 0x12 give 0x1234. Zero
        // names no image and is refused.
        if (!handle) return E_INVALIDARG;
        return TakeCopy(handle);
    }

    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        // The carry flag is an option on top of the kind, so it is taken off before the kind is
        // compared.
        if (!size || !OwnKind(kind & ~STYLEPACK_CARRY_IMAGE, STYLEREC_BITMAP)) return E_INVALIDARG;
        if (!(kind & STYLEPACK_CARRY_IMAGE)) {
            *size = kBitmapRecordSize;
            return S_OK;
        }
        // The carried form needs real bits to measure, whereas the handle form has a fixed size
        // and does not look at the image.
        if (!LiveImage(Image())) return E_UNEXPECTED;
        *size = CarriedSize(Image());
        return S_OK;
    }

    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        const HRESULT hr = CheckPackBuffer(record, bufferSize, kind);
        if (FAILED(hr)) return hr;
        const short image = Image();
        BYTE* bytes = reinterpret_cast<BYTE*>(record);
        record->dwKind = STYLEREC_BITMAP;
        record->nRecordId = -1;
        if (!(kind & STYLEPACK_CARRY_IMAGE)) {
            record->cbSize = kBitmapRecordSize;
            record->dwVersion = BITMAPREC_HANDLE;
            // Going through WORD keeps a negative handle from spreading its sign into the upper
            // half: -2 is stored as 0x0000FFFE, not 0xFFFFFFFE.
            const DWORD handle = static_cast<WORD>(image);
            std::memcpy(bytes + kBitmapRecordHandle, &handle, sizeof handle);
            return S_OK;
        }
        record->cbSize = CarriedSize(image);
        record->dwVersion = BITMAPREC_IMAGE;
        auto* head = reinterpret_cast<tagMORBITMAPIMAGE*>(bytes + kBitmapRecordImage);
        const int depth = KBLbpp(image);
        head->cbSize = record->cbSize - kBitmapRecordImage;
        head->nWidth = KBLWidth(image);
        head->nHeight = KBLHeight(image);
        head->nBitsPerPixel = depth;
        head->nColors = static_cast<DWORD>(PaletteEntries(depth));
        head->dwColors = head->nColors ? sizeof(tagMORBITMAPIMAGE) : 0;
        head->cbBits = KBLSizeImage(image);
        // The bits start right behind the palette, so 16 colours put them 64 bytes after the image
        // header, and an image without a palette has them directly after it.
        head->dwBits = sizeof(tagMORBITMAPIMAGE) + 4 * head->nColors;
        auto* colours = reinterpret_cast<COLORREF*>(bytes + kBitmapRecordImage + sizeof(tagMORBITMAPIMAGE));
        for (DWORD i = 0; i < head->nColors; ++i) colours[i] = KBLGetColorFromPalette(image, static_cast<int>(i));
        std::memcpy(bytes + kBitmapRecordImage + head->dwBits, KBLGetBits(image), head->cbBits);
        return S_OK;
    }

    // The handle itself, into the caller's 16 bits.
    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        const short image = Image();
        std::memcpy(data, &image, sizeof image);
        return S_OK;
    }

    // ---- IMorBitmapStyle ----
    STDMETHODIMP_(LONG) GetImage() override { return Image(); }
    STDMETHODIMP SetImage(short image) override
    {
        // Setting the same handle again must stop here. Replace would put it in a second block
        // while the first still holds it, and the image would be deleted once for each block.
        if (image == Image()) return S_FALSE;
        if (image && !LiveImage(image)) return E_INVALIDARG;
        // The style takes the image over without copying, and from here on the caller must not
        // delete it, even if the call fails. Zero is allowed and leaves the style without an
        // image.
        return Replace(image);
    }

private:
    // The style's data is a block of its image's handle: a new image comes in
    // a new block, and the image a drawing thread may be drawing stays with
    // its block until the style goes.
    short Image() const
    {
        const auto* block = static_cast<const short*>(PublishedData());
        return block ? *block : 0;
    }
    static void FreeImage(void* block)
    {
        auto* image = static_cast<short*>(block);
        // A block may hold 0, in which case there is no image to delete and just the block is
        // freed.
        if (image && *image) KBLDeleteImage(*image);
        delete image;
    }
    HRESULT Replace(short image)
    {
        auto* block = new (std::nothrow) short(image);
        if (!block) {
            // Ownership passes on entry, so a failure has to delete the image here; callers do not
            // clean up after Replace.
            if (image) KBLDeleteImage(image);
            return E_OUTOFMEMORY;
        }
        PublishData(block, &FreeImage);
        return S_OK;
    }

    // For handles that belong to someone else: the image is copied, the copy becomes the style's,
    // and the original is left to its owner. A dead handle is refused before the library is asked
    // to copy it.
    HRESULT TakeCopy(short from)
    {
        if (!LiveImage(from)) return E_INVALIDARG;
        const short copy = BitmapServices().KBLCreateImageFrom(from, 1);
        if (!copy) return E_OUTOFMEMORY;
        return Replace(copy);
    }
};

// ---------------------------------------------------------------------------
class CShadowStyle final
    : public CFixedBodyStyle<CShadowStyle, tagMORSHADOWSTYLEDATA, STYLEREC_SHADOW, kShadowRecordSize> {
public:
    const CLSID& ClassId() const override { return CLSID_CShadowStyle; }
};

// m = m x next (next acts after what m does already).
void Then(tagTRANSFORMMATRIX2D& m, const tagTRANSFORMMATRIX2D& next)
{
    // The product is written into m while its old value is still an input, so that value is set
    // aside first.
    const tagTRANSFORMMATRIX2D before = m;
    mtCombineTransformMatrix2D(&m, &before, &next);
}

} // namespace

IUnknown* NewBitmapStyle()
{
    return static_cast<CStyleBase*>(new (std::nothrow) CBitmapStyle);
}

IUnknown* NewShadowStyle()
{
    return new (std::nothrow) CShadowStyle;
}

} // namespace kmf

HRESULT shadowPrepareMatrix(const tagMORSHADOWSTYLEDATA* shadow, const RECT* rect, tagTRANSFORMMATRIX2D* matrix)
{
    using kmf::Then;
    if (!shadow || !rect || !matrix) return E_INVALIDARG;
    mtMakeIdentityMatrix(matrix);
    double dx, dy;
    // A relative offset is a share of the rectangle, cut towards zero to whole units: a width of
    // 55 with a fraction of 0.1 gives 5, and with -0.1 gives -5. Taking absolute sizes lets a
    // rectangle with swapped edges give the same offset.
    if (shadow->dwType & SHADOW_RELATIVE) {
        const double width = std::fabs(double(rect->right) - double(rect->left));
        const double height = std::fabs(double(rect->bottom) - double(rect->top));
        dx = std::trunc(width * shadow->x.fFraction);
        dy = std::trunc(height * shadow->y.fFraction);
    } else {
        // The same x and y are read as whole units here and as fractions above; SHADOW_RELATIVE
        // alone tells which reading holds.
        dx = shadow->x.nUnits;
        dy = shadow->y.nUnits;
    }
    const double angle = shadow->fSkew;
    if (angle != 0) {
        // Slanted about the left-bottom corner, which stays where it is.
        tagTRANSFORMMATRIX2D step;
        mtMakeOffsetMatrix(&step, nullptr, -rect->left, -rect->bottom);
        Then(*matrix, step);
        // The constant is a quarter turn in radians, so the sine equals cos(angle): a skew of
        // 0.5236 gives a factor of 0.866. This has to come before the skew, as the two steps in
        // the other order give a different matrix.
        mtMakeScaleMatrix(&step, nullptr, 0, 0, 1.0, std::sin(angle + 1.5707963267948966));
        Then(*matrix, step);
        mtMakeSkewMatrix(&step, nullptr, std::tan(-angle), 0.0, 0, 0);
        Then(*matrix, step);
        mtMakeOffsetMatrix(&step, nullptr, rect->left, rect->bottom);
        Then(*matrix, step);
    }
    const tagTRANSFORMMATRIX2D offset = {1, 0, 0, 1, dx, dy};
    // The offset is added last, so the shadow moves by exactly dx and dy, neither scaled nor
    // slanted by the steps before.
    Then(*matrix, offset);
    return S_OK;
}

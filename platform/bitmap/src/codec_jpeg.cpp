// JPEG through libjpeg-turbo. Pixels are decoded straight into the image's
// rows as blue, green, red; previews let the library scale the DCT by 1/2,
// 1/4 or 1/8 first. Errors jump back here; everything is owned by one state
// record freed on the way out.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool dataEnded = false; // the entropy data ran out (end of file or EOI)
    bool broken = false;    // the data breaks off and resumes at a later marker
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OutputMessage(j_common_ptr) {}

// Past the end of its data the library goes on making empty blocks for every
// row the header declares; the decoder stops instead (see JpegDecode).
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level != -1) return;
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = error->base.msg_code;
    if (code == JWRN_JPEG_EOF ||
        (code == JWRN_HIT_MARKER && reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == 0xD9))
        error->dataEnded = true;
    else if (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)
        error->broken = true;
}

struct DecodeState {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    bool created = false;
    ImagePtr image;
    int rowsDone = 0; // rows of the image written
    std::vector<BYTE> cmyk;
    ~DecodeState()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

struct Frame {
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    int xDpi = 0, yDpi = 0;
};

// Walks the markers up to the frame header.
bool ReadFrame(Bytes b, Frame& f)
{
    if (b.size < 4 || b.data[0] != 0xFF || b.data[1] != 0xD8 || b.data[2] != 0xFF) return false;
    size_t at = 2;
    while (at + 4 <= b.size) {
        if (b.data[at] != 0xFF) return false;
        const BYTE marker = b.data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const size_t len = B16(b.data + at + 2);
        if (len < 2 || at + 2 + len > b.size) return false;
        const BYTE* p = b.data + at + 4;
        if (marker == 0xE0 && len >= 16 && std::memcmp(p, "JFIF\0", 5) == 0) {
            const int unit = p[7];
            const int xd = static_cast<int>(B16(p + 8)), yd = static_cast<int>(B16(p + 10));
            if (unit == 1) {
                f.xDpi = xd;
                f.yDpi = yd;
            } else if (unit == 2) {
                f.xDpi = (xd * 254 + 50) / 100;
                f.yDpi = (yd * 254 + 50) / 100;
            }
        }
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (len < 8) return false;
            f.height = static_cast<int>(B16(p + 1));
            f.width = static_cast<int>(B16(p + 3));
            f.components = p[5];
            f.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            return f.width > 0 && f.height > 0 && (f.components == 1 || f.components == 3 || f.components == 4);
        }
        if (marker == 0xDA || marker == 0xD9) return false;
        at += 2 + len;
    }
    return false;
}

// The largest DCT reduction (2, 4, 8) whose result still covers the picture
// fitted into the box.
int ScaleDenominator(int width, int height, int boxWidth, int boxHeight)
{
    if (boxWidth <= 0 || boxHeight <= 0 || (width <= boxWidth && height <= boxHeight)) return 1;
    int fitW = boxWidth, fitH = boxHeight;
    KBLNewSizeCalculateProp(width, height, &fitW, &fitH);
    for (int d = 8; d >= 2; d /= 2)
        if ((width + d - 1) / d >= fitW && (height + d - 1) / d >= fitH) return d;
    return 1;
}

} // namespace

bool JpegProbe(Bytes b)
{
    Frame f;
    return ReadFrame(b, f);
}

bool JpegInfo(Bytes b, FileFacts& facts)
{
    Frame f;
    if (!ReadFrame(b, f)) return false;
    FileInfoRecord& info = facts.info;
    info.code = f.progressive ? KBL_FORMAT_JPEG_PROGRESSIVE : KBL_FORMAT_JPEG;
    info.width = f.width;
    info.height = f.height;
    info.xDpi = f.xDpi;
    info.yDpi = f.yDpi;
    info.bitsPerPixel = 8 * f.components;
    info.imageCount = 1;
    info.options = KBL_SAVE_JPEG | (f.progressive ? KBL_SAVE_INTERLACED : 0);
    SetInfoText(info, f.components == 1 ? "grey" : f.components == 4 ? "cmyk" : "rgb");
    facts.loadedBpp = f.components == 1 ? 8 : 24;
    return true;
}

ImagePtr JpegDecode(Bytes b, LoadControl& control, const DecodeOptions& options)
{
    if (!JpegProbe(b)) return nullptr;
    auto st = std::make_unique<DecodeState>();
    DecodeState* s = st.get();
    s->cinfo.err = jpeg_std_error(&s->error.base);
    s->error.base.error_exit = ErrorExit;
    s->error.base.output_message = OutputMessage;
    s->error.base.emit_message = EmitMessage;
    if (setjmp(s->error.jump)) {
        // Broken off inside the rows: those decoded so far are kept.
        if (!s->image || s->rowsDone == 0) return nullptr;
        for (int y = s->rowsDone; y < s->image->height; ++y)
            std::memset(s->image->Row(y), 0, static_cast<size_t>(s->image->stride));
        s->image->damaged = true;
        return std::move(s->image);
    }
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = 512l << 20;
    jpeg_mem_src(&s->cinfo, b.data, static_cast<unsigned long>(b.size));
    jpeg_read_header(&s->cinfo, TRUE);
    const int width = static_cast<int>(s->cinfo.image_width), height = static_cast<int>(s->cinfo.image_height);
    const J_COLOR_SPACE in = s->cinfo.jpeg_color_space;
    const bool grey = in == JCS_GRAYSCALE;
    const bool cmyk = in == JCS_CMYK || in == JCS_YCCK;
    s->cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    const int denom = ScaleDenominator(width, height, options.boxWidth, options.boxHeight);
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = static_cast<unsigned>(denom);
    if (denom > 1) {
        // A preview is resampled again afterwards: the cheaper paths are enough.
        s->cinfo.dct_method = JDCT_IFAST;
        s->cinfo.do_fancy_upsampling = FALSE;
        s->cinfo.do_block_smoothing = FALSE;
    }
    jpeg_calc_output_dimensions(&s->cinfo);
    const int outW = static_cast<int>(s->cinfo.output_width), outH = static_cast<int>(s->cinfo.output_height);
    if (!SizeAllowed(outW, outH, grey ? 8 : 24)) return nullptr;
    // Every row is written below (those the data does not reach are cleared).
    s->image = NewImage(outW, outH, grey ? 8 : 24, false);
    if (!s->image) return nullptr;
    Image& image = *s->image;
    if (s->cinfo.saw_JFIF_marker && s->cinfo.density_unit == 1) {
        image.xDpi = s->cinfo.X_density;
        image.yDpi = s->cinfo.Y_density;
    } else if (s->cinfo.saw_JFIF_marker && s->cinfo.density_unit == 2) {
        image.xDpi = (s->cinfo.X_density * 254 + 50) / 100;
        image.yDpi = (s->cinfo.Y_density * 254 + 50) / 100;
    }
    image.Header().biXPelsPerMeter = PpmFromDpi(image.xDpi);
    image.Header().biYPelsPerMeter = PpmFromDpi(image.yDpi);
    jpeg_start_decompress(&s->cinfo);
    control.SetTotal(outH);
    if (cmyk) s->cmyk.resize(static_cast<size_t>(outW) * 4 * 16);
    JSAMPROW rows[16];
    // A sequential picture whose data ends early: the rows decoded so far and
    // those of the block row being read when it ended are kept, the rest
    // cleared below, so a few bytes claiming a huge picture cost no more than
    // their data. (A multi-scan picture has read all its data by now.)
    const bool sequential = !s->error.dataEnded;
    const int blockRows = s->cinfo.max_v_samp_factor * s->cinfo.min_DCT_scaled_size;
    int stopAt = outH;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        if (sequential && s->error.dataEnded && stopAt == outH)
            stopAt = static_cast<int>(s->cinfo.output_scanline) + 2 * blockRows;
        if (static_cast<int>(s->cinfo.output_scanline) >= stopAt) break;
        const int y = static_cast<int>(s->cinfo.output_scanline);
        const int band = std::min(16, outH - y);
        for (int i = 0; i < band; ++i)
            rows[i] = cmyk ? s->cmyk.data() + static_cast<size_t>(i) * outW * 4 : image.Row(y + i);
        const int got = static_cast<int>(jpeg_read_scanlines(&s->cinfo, rows, static_cast<JDIMENSION>(band)));
        if (cmyk) {
            // Adobe files store the inks inverted; plain CMYK is inverted here.
            const bool inverted = s->cinfo.saw_Adobe_marker;
            for (int i = 0; i < got; ++i) {
                const BYTE* p = rows[i];
                BYTE* out = image.Row(y + i);
                for (int x = 0; x < outW; ++x, p += 4) {
                    const int c = inverted ? p[0] : 255 - p[0], m = inverted ? p[1] : 255 - p[1];
                    const int yy = inverted ? p[2] : 255 - p[2], k = inverted ? p[3] : 255 - p[3];
                    out[3 * x + 2] = static_cast<BYTE>((c * k + 127) / 255);
                    out[3 * x + 1] = static_cast<BYTE>((m * k + 127) / 255);
                    out[3 * x] = static_cast<BYTE>((yy * k + 127) / 255);
                }
            }
        }
        s->rowsDone = y + got;
        if (!control.Band(y + got)) return nullptr;
        if (got == 0) break;
    }
    for (int y = static_cast<int>(s->cinfo.output_scanline); y < outH; ++y)
        std::memset(image.Row(y), 0, static_cast<size_t>(image.stride));
    image.damaged = s->error.dataEnded || s->error.broken;
    // Stopped early: finishing would decode the rows left.
    if (s->cinfo.output_scanline < s->cinfo.output_height) return std::move(s->image);
    jpeg_finish_decompress(&s->cinfo);
    image.damaged = s->error.dataEnded || s->error.broken;
    return std::move(s->image);
}

namespace {

struct EncodeState {
    jpeg_compress_struct cinfo{};
    ErrorManager error{};
    bool created = false;
    ~EncodeState()
    {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

} // namespace

bool JpegEncode(const Image& image, SaveFile& out, int options, int quality, Progress& progress)
{
    if (image.bpp != 24) return false;
    auto st = std::make_unique<EncodeState>();
    EncodeState* s = st.get();
    s->cinfo.err = jpeg_std_error(&s->error.base);
    s->error.base.error_exit = ErrorExit;
    s->error.base.output_message = OutputMessage;
    if (setjmp(s->error.jump)) return false;
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    jpeg_stdio_dest(&s->cinfo, out.file());
    s->cinfo.image_width = static_cast<JDIMENSION>(image.width);
    s->cinfo.image_height = static_cast<JDIMENSION>(image.height);
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, Clamp(quality, 5, 100), TRUE);
    if (options & KBL_SAVE_INTERLACED) jpeg_simple_progression(&s->cinfo);
    if (image.xDpi > 0 && image.yDpi > 0) {
        s->cinfo.density_unit = 1;
        s->cinfo.X_density = static_cast<UINT16>(std::min(image.xDpi, 65535));
        s->cinfo.Y_density = static_cast<UINT16>(std::min(image.yDpi, 65535));
    }
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        JSAMPROW row = const_cast<BYTE*>(image.Row(static_cast<int>(s->cinfo.next_scanline)));
        jpeg_write_scanlines(&s->cinfo, &row, 1);
        progress.Rows(static_cast<int>(s->cinfo.next_scanline));
    }
    jpeg_finish_compress(&s->cinfo);
    return !std::ferror(out.file());
}

} // namespace kbl

// The AVI file interface over libavformat, libavcodec and libswscale (see
// win/vfw.h).
#include "win/vfw.h"

#include "avifile_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Opens a media file through libavformat and hands out single video frames as bottom-up 24-bit
// DIBs. An open file settles on one video stream and keeps its size, rate and frame count; the
// stream and reader handles hold a plain pointer back to it, so the file has to outlive them. A
// frame request turns a position into a timestamp, seeks unless the frame follows the last one,
// decodes up to that time and converts the picture into a buffer the reader owns.
struct KvAviFile {
    AVFormatContext* context = nullptr;
    // Index of the chosen stream, -1 when there are no usable pictures; code that indexes streams
    // with it must check that first.
    int video = -1;
    long frames = 0;
    int width = 0, height = 0;
    AVRational rate{0, 1};
};

struct KvAviStream {
    KvAviFile* file = nullptr;
};

struct KvAviFrames {
    KvAviFile* file = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // AVIStreamGetFrame returns a pointer into this buffer, so the next call overwrites or moves
    // what the caller holds.
    std::vector<unsigned char> dib;
    long last = -1; // the frame decoded last: the next one needs no seek
};

namespace {

constexpr long long kMaxPixels = 1LL << 28;

// The frame count: the container's, else the duration at the frame rate.
long countFrames(const AVFormatContext* c, const AVStream* s)
{
    if (s->nb_frames > 0) return long(s->nb_frames);
    const AVRational rate = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
    if (s->duration != AV_NOPTS_VALUE && rate.num)
        return long(std::llround(double(s->duration) * av_q2d(s->time_base) * av_q2d(rate)));
    // The container's duration is in microseconds: 10,000,000 at 25/1 gives 10 s and 250 frames.
    if (c->duration != AV_NOPTS_VALUE && rate.num)
        return long(std::llround(double(c->duration) / AV_TIME_BASE * av_q2d(rate)));
    // With no count known, AVIStreamGetFrame refuses every position.
    return 0;
}

// Decodes up to the frame at index; true with it in f->frame.
bool decodeTo(KvAviFrames* f, long index)
{
    KvAviFile* file = f->file;
    AVStream* s = file->context->streams[file->video];
    const AVRational rate = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
    // The frame's time in the stream's units, from its start.
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    // Frame 50 at 25/1 in a time base of 1/12800 is 50 * 12800 / 25 = 25600 units after the start.
    const int64_t target = start + av_rescale_q(index, av_inv_q(rate), s->time_base);
    // Played in order, each frame follows the last without a seek.
    const bool next = f->last >= 0 && index == f->last + 1;
    // Cleared until a frame is found, so that after a failed decode the next call seeks instead of
    // trusting the demuxer's place.
    f->last = -1;
    if (!next) {
        // Backward lands on a key frame at or before the target; the frames from there on must be
        // decoded to rebuild the wanted one. If that seek fails, the start of the stream is tried.
        if (av_seek_frame(file->context, file->video, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(file->context, file->video, start, AVSEEK_FLAG_BACKWARD);
        // The decoder still holds frames from before the jump. The flush drops them and lets a
        // drained decoder take packets again.
        avcodec_flush_buffers(f->codec);
    }
    bool draining = false;
    // Each pass takes one frame or feeds one packet; the bound ends the search in a stream that
    // never reaches the target.
    for (int guard = 0; guard < 100000; ++guard) {
        // Frames are asked for before packets are read, as one packet may give none or several.
        // AVERROR(EAGAIN) means the decoder wants more input.
        int r = avcodec_receive_frame(f->codec, f->frame);
        if (r == 0) {
            const int64_t pts = f->frame->best_effort_timestamp;
            // Half a frame early counts as the frame.
            const int64_t half = av_rescale_q(1, av_inv_q(rate), s->time_base) / 2;
            // With target 25600 and half 256, a frame at 25088 is passed over and one at 25344 or
            // later is taken. A frame without a timestamp is taken as it comes.
            if (pts == AV_NOPTS_VALUE || pts + half >= target) {
                f->last = index;
                return true;
            }
            continue;
        }
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) return false;
        if (draining) return false;
        r = av_read_frame(file->context, f->packet);
        if (r < 0) {
            draining = true;
            // A null packet starts draining: decoders hold back frames to reorder them, and the
            // last ones come out only after this.
            avcodec_send_packet(f->codec, nullptr);
            continue;
        }
        if (f->packet->stream_index == file->video) avcodec_send_packet(f->codec, f->packet);
        av_packet_unref(f->packet);
    }
    return false;
}

} // namespace

void WINAPI AVIFileInit() {}
void WINAPI AVIFileExit() {}

HRESULT WINAPI AVIFileOpenA(PAVIFILE* out, LPCSTR path, UINT, LPCLSID)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The caller owns the result and gives it back with AVIFileRelease; on failure the out pointer
    // stays null.
    auto* file = new KvAviFile;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "1048576", 0);
    const int opened = avformat_open_input(&file->context, path, nullptr, &options);
    // libavformat leaves the options it did not use in the dictionary, so it is freed whether the
    // open worked or not.
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(file->context, nullptr) < 0) {
        if (file->context) avformat_close_input(&file->context);
        delete file;
        return AVIERR_FILEOPEN;
    }
    file->video = av_find_best_stream(file->context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A sound file's cover picture is no video.
    if (file->video >= 0 && (file->context->streams[file->video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        file->video = -1;
    // A file without usable pictures still opens with AVIERR_OK; AVIFileGetStream then answers
    // AVIERR_NODATA.
    if (file->video >= 0) {
        const AVStream* s = file->context->streams[file->video];
        file->width = s->codecpar->width;
        file->height = s->codecpar->height;
        // Widened before the product, which could pass an int: 65536 x 65536 is 2^32.
        if (file->width <= 0 || file->height <= 0 || (long long)file->width * file->height > kMaxPixels)
            file->video = -1;
        else {
            file->frames = countFrames(file->context, s);
            file->rate = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
        }
    }
    *out = file;
    return AVIERR_OK;
}

HRESULT WINAPI AVIFileInfoA(PAVIFILE file, AVIFILEINFOA* info, LONG size)
{
    if (!file || !info || size < LONG(sizeof *info)) return E_INVALIDARG;
    std::memset(info, 0, sizeof *info);
    info->dwStreams = file->context->nb_streams;
    info->dwWidth = DWORD(file->width);
    info->dwHeight = DWORD(file->height);
    // The rate stays a fraction: 30000/1001 gives dwRate 30000 and dwScale 1001. A dwRate of 0
    // means the rate is unknown.
    info->dwScale = DWORD(file->rate.den);
    info->dwRate = DWORD(file->rate.num);
    info->dwLength = DWORD(file->frames);
    // One byte less than the array is copied, so the zero from the memset ends a long name.
    std::strncpy(info->szFileType, file->context->iformat->name, sizeof info->szFileType - 1);
    return AVIERR_OK;
}

HRESULT WINAPI AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG param)
{
    if (!stream) return E_POINTER;
    *stream = nullptr;
    // Type 0 is taken as video too, and only param 0 exists because one stream was chosen at the
    // open.
    if (!file || file->video < 0 || (type != 0 && type != streamtypeVIDEO) || param != 0) return AVIERR_NODATA;
    *stream = new KvAviStream{file};
    return AVIERR_OK;
}

ULONG WINAPI AVIFileRelease(PAVIFILE file)
{
    if (file) {
        // This frees the streams too, so frame readers on the file must be closed first.
        if (file->context) avformat_close_input(&file->context);
        delete file;
    }
    return 0;
}

ULONG WINAPI AVIStreamRelease(PAVISTREAM stream)
{
    delete stream;
    return 0;
}

PGETFRAME WINAPI AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER)
{
    if (!stream || !stream->file || stream->file->video < 0) return nullptr;
    KvAviFile* file = stream->file;
    const AVCodecParameters* p = file->context->streams[file->video]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(p->codec_id);
    if (!decoder) return nullptr;
    auto* f = new KvAviFrames;
    f->file = file;
    f->codec = avcodec_alloc_context3(decoder);
    if (!f->codec || avcodec_parameters_to_context(f->codec, p) < 0 || avcodec_open2(f->codec, decoder, nullptr) < 0) {
        // The close tests each part for null, so it also clears up a half-built reader.
        AVIStreamGetFrameClose(f);
        return nullptr;
    }
    f->frame = av_frame_alloc();
    f->packet = av_packet_alloc();
    return f;
}

LPVOID WINAPI AVIStreamGetFrame(PGETFRAME f, LONG position)
{
    return KvAviGetFrameSized(f, position, 0, 0);
}

LPVOID KvAviGetFrameSized(PGETFRAME f, LONG position, int outWidth, int outHeight)
{
    if (!f || position < 0 || position >= f->file->frames) return nullptr;
    if (!decodeTo(f, position)) return nullptr;
    // The decoded frame's size is used, not the container's, since the two can differ; the pixel
    // limit is therefore checked again.
    const int w = f->frame->width, h = f->frame->height;
    if (w <= 0 || h <= 0 || (long long)w * h > kMaxPixels) return nullptr;
    // The frame's own size unless a smaller one is asked (scaled once here,
    // from the decoder's planes, rather than by every paint).
    const int ow = outWidth > 0 && outWidth < w ? outWidth : w;
    // Each side is limited on its own, so the shape may change: 1920x1080 asked at 800x1200 gives
    // 800x1080.
    const int oh = outHeight > 0 && outHeight < h ? outHeight : h;
    // The cached context is reused while sizes and format stay the same, else it is freed and
    // replaced, so the old pointer must always be overwritten with the result.
    f->scale = sws_getCachedContext(f->scale, w, h, AVPixelFormat(f->frame->format), ow, oh, AV_PIX_FMT_BGR24,
                                    ow == w && oh == h ? SWS_BILINEAR : SWS_AREA, nullptr, nullptr, nullptr);
    if (!f->scale) return nullptr;
    // DIB rows are padded to 4 bytes: a width of 5 needs 15 bytes and gets 16.
    const int stride = (ow * 3 + 3) & ~3;
    // The scaler's vector stores may pass a row's end: room after the bits.
    constexpr size_t kScalerSlack = 64;
    f->dib.assign(sizeof(BITMAPINFOHEADER) + size_t(stride) * size_t(oh) + kScalerSlack, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(f->dib.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = ow;
    header->biHeight = oh;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    header->biSizeImage = DWORD(stride) * DWORD(oh);
    // Bottom-up rows: the last row of the picture first.
    unsigned char* bits = f->dib.data() + sizeof(BITMAPINFOHEADER);
    // The scaler starts at the last row in memory and steps back: with 3 rows of 16 bytes it
    // writes at offsets 32, 16 and 0.
    uint8_t* planes[1] = {bits + size_t(stride) * size_t(oh - 1)};
    const int strides[1] = {-stride};
    sws_scale(f->scale, f->frame->data, f->frame->linesize, 0, h, planes, strides);
    return f->dib.data();
}

HRESULT WINAPI AVIStreamGetFrameClose(PGETFRAME f)
{
    if (!f) return AVIERR_OK;
    if (f->scale) sws_freeContext(f->scale);
    if (f->frame) av_frame_free(&f->frame);
    if (f->packet) av_packet_free(&f->packet);
    if (f->codec) avcodec_free_context(&f->codec);
    delete f;
    return AVIERR_OK;
}

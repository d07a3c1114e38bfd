// The multimedia library over libavformat (see kml32c.h).
#include "kml32c.h"

#include "sound.h"

#include "win/xdg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Tells the format of a media file from its content and reports its length, size and sound
// properties. The head of the file is probed, MIDI by its signature and the rest by libavformat,
// and the result is a numeric code. That code ties everything together: it finds the names in the
// two tables, its range separates animations (2xxx) from sounds (3xxx), and it decides whether the
// details come from a MIDI tempo map or from the opened streams.
constexpr int kProbeBytes = 1 << 20;

// Outside files are often odd: libavformat's doubts are not the user's news.
const bool kQuiet = [] {
    // The level is set for the whole process while the statics are initialised, so it holds for
    // other users of libavformat as well.
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

struct Format {
    int code;
    const char* ext;
    const char* name;
};

// The codes must match those KmlProbeBuffer returns, or KMLGetFormatName cannot name a probed
// file. A row's place is its index in the enumeration.
const Format kAnimations[] = {
    {2010, ".avi", "AVI - Audio Video Interleave"},  {2020, ".fli", "FLI - Autodesk animation"},
    {2030, ".flc", "FLC - Autodesk animation"},      {2040, ".mp4", "MP4 - MPEG-4 and QuickTime video"},
    {2050, ".mkv", "MKV - Matroska and WebM video"}, {2060, ".mpg", "MPEG - MPEG video"},
};
const Format kSounds[] = {
    {3010, ".wav", "WAV - Wave sound"},         {3020, ".mid", "MIDI - Musical instrument sequence"},
    {3030, ".rmi", "RMI - RIFF MIDI"},          {3040, ".mp3", "MP3 - MPEG audio layer 3"},
    {3050, ".ogg", "OGG - Ogg and FLAC sound"},
};

void fill(KMLFORMAT* out, const Format& f)
{
    // The zero fill ends the strings, as each strncpy below leaves the last byte alone.
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->ext, f.ext, sizeof out->ext - 1);
    out->code = f.code;
    std::strncpy(out->name, f.name, sizeof out->name - 1);
}

// Commas around both sides make only whole names match: "mov,mp4" becomes ",mov,mp4,", which holds
// ",mp4," but not ",mp,".
bool has(const char* list, const char* name)
{
    // libavformat names a demuxer by a comma-separated list of names.
    std::string all = std::string(",") + list + ",";
    return all.find(std::string(",") + name + ",") != std::string::npos;
}

bool readHead(const char* path, std::vector<unsigned char>* data)
{
    struct stat st {};
    // Only regular files pass; opening a pipe, for one, could block.
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // Probing may read past the data, so zeroed padding follows it.
    data->resize(size_t(std::min<long long>(st.st_size, kProbeBytes)) + AVPROBE_PADDING_SIZE);
    const size_t n = std::fread(data->data(), 1, data->size() - AVPROBE_PADDING_SIZE, f);
    std::fclose(f);
    std::fill(data->begin() + long(n), data->end(), 0);
    // Cut to what was really read, so that the size less the padding is the count of valid bytes;
    // KMLGetFormatFile relies on this.
    data->resize(n + AVPROBE_PADDING_SIZE);
    // An empty file counts as unreadable and ends as code 0.
    return n > 0;
}

// A file opened for its streams, closed with the object.
struct Opened {
    AVFormatContext* context = nullptr;
    // A failure shows only as a null context, which the user of the object must test.
    explicit Opened(const char* path)
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "probesize", std::to_string(kProbeBytes).c_str(), 0);
        if (avformat_open_input(&context, path, nullptr, &options) < 0) context = nullptr;
        av_dict_free(&options);
        if (context) {
            // Limits the analysis to 5 seconds of stream time; it has to be set before
            // avformat_find_stream_info, which reads it.
            context->max_analyze_duration = 5 * AV_TIME_BASE;
            if (avformat_find_stream_info(context, nullptr) < 0) {
                avformat_close_input(&context);
                context = nullptr;
            }
        }
    }
    ~Opened()
    {
        if (context) avformat_close_input(&context);
    }
};

BOOL info(const char* path, KMLINFO* out, bool video)
{
    if (!out) return FALSE;
    const int code = KMLGetFormatFile(path);
    // Code 0, an unknown format, falls outside both ranges and is refused here too.
    if (video ? (code < 2001 || code > 2999) : (code < 3001 || code > 3999)) return FALSE;
    struct stat st {};
    if (::stat(path, &st) != 0) return FALSE;
    *out = KMLINFO{};
    out->code = code;
    // -1 stays when the container gives no duration.
    out->durationMs = -1;
    out->fileSize = st.st_size;
    if (code == 3020 || code == 3030) {
        // Sequences are no stream libavformat reads: their tempo map tells.
        std::vector<unsigned char> data(size_t(std::min<long long>(st.st_size, 16LL << 20)));
        FILE* f = std::fopen(path, "rb");
        if (!f) return FALSE;
        // Shrunk to the bytes read; at most 16 MiB of a sequence are looked at.
        data.resize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
        const std::vector<unsigned char> sequence = KvMidiSequence(data.data(), data.size());
        out->durationMs = KvMidiLengthMs(sequence.data(), sequence.size());
        return TRUE;
    }
    Opened file(path);
    if (!file.context) return FALSE;
    // From microseconds to ms: 2,500,000 becomes 2500.
    if (file.context->duration != AV_NOPTS_VALUE) out->durationMs = file.context->duration / 1000;
    for (unsigned i = 0; i < file.context->nb_streams; ++i) {
        const AVStream* s = file.context->streams[i];
        const AVCodecParameters* p = s->codecpar;
        // A width of 0 means no video stream was taken yet, so the first acceptable one gives the
        // size. Channels play the same part for sound below.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && out->width == 0) {
            // Sizes past 2^28 pixels are not believed.
            if (int64_t(p->width) * p->height <= (int64_t(1) << 28)) {
                out->width = p->width;
                out->height = p->height;
            }
            // libavformat gives 0 here when the container does not tell the count; larger counts
            // are capped to fit the field.
            out->frames = int32_t(std::min<int64_t>(s->nb_frames, INT32_MAX));
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && out->channels == 0) {
            out->channels = p->ch_layout.nb_channels;
            out->sampleRate = p->sample_rate;
        }
    }
    return TRUE;
}

} // namespace

int KmlProbeBuffer(const char* name, const unsigned char* data, int size)
{
    // The shortest signature compared below has four bytes.
    if (!data || size < 4) return 0;
    // Sequences: libavformat reads no MIDI.
    if (std::memcmp(data, "MThd", 4) == 0) return 3020;
    // In a RIFF file the kind stands at byte 8, after the tag and the 4-byte size, so 12 bytes are
    // needed.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) return 3030;
    // Copied to add the zeroed padding the probe needs, which the caller's buffer need not have.
    std::vector<unsigned char> padded(data, data + size);
    padded.resize(size_t(size) + AVPROBE_PADDING_SIZE, 0);
    AVProbeData probe{};
    probe.filename = name ? name : "";
    probe.buf = padded.data();
    probe.buf_size = size;
    int score = 0;
    const AVInputFormat* format = av_probe_input_format2(&probe, 1, &score);
    // A guess weaker than a mere match of the file extension is turned down.
    if (!format || score < AVPROBE_SCORE_EXTENSION) return 0;
    const char* n = format->name;
    if (has(n, "avi")) return 2010;
    if (has(n, "flic")) {
        // The magic word at byte 4 tells the two kinds.
        const unsigned magic = size >= 6 ? unsigned(data[4] | (data[5] << 8)) : 0;
        // The word is little-endian: bytes 11 AF read as 0xAF11 and give FLI. Anything else, a
        // head too short included, counts as FLC.
        return magic == 0xAF11 ? 2020 : 2030;
    }
    if (has(n, "mov") || has(n, "mp4")) return 2040;
    if (has(n, "matroska") || has(n, "webm")) return 2050;
    if (has(n, "mpeg") || has(n, "mpegts") || has(n, "mpegvideo")) return 2060;
    if (has(n, "wav")) return 3010;
    if (has(n, "mp3")) return 3040;
    if (has(n, "ogg") || has(n, "flac")) return 3050;
    return 0;
}

int WINAPI KMLGetFormatFile(const char* path)
{
    std::vector<unsigned char> head;
    if (!readHead(path, &head)) return 0;
    // The padding is left out of the size, because KmlProbeBuffer adds its own.
    return KmlProbeBuffer(path, head.data(), int(head.size() - AVPROBE_PADDING_SIZE));
}

// An unknown code returns FALSE and leaves the record untouched.
BOOL WINAPI KMLGetFormatName(int code, KMLFORMAT* record)
{
    if (!record) return FALSE;
    for (const Format& f : kAnimations)
        if (f.code == code) {
            fill(record, f);
            return TRUE;
        }
    for (const Format& f : kSounds)
        if (f.code == code) {
            fill(record, f);
            return TRUE;
        }
    return FALSE;
}

int WINAPI KMLACountImportFormats()
{
    return int(std::size(kAnimations));
}

int WINAPI KMLSCountImportFormats()
{
    return int(std::size(kSounds));
}

BOOL WINAPI KMLAEnumerateImportFormats(int index, KMLFORMAT* record)
{
    // Indexes run from 0 to the count less one; FALSE past the end can stop a caller's loop.
    if (!record || index < 0 || index >= KMLACountImportFormats()) return FALSE;
    fill(record, kAnimations[index]);
    return TRUE;
}

BOOL WINAPI KMLSEnumerateImportFormats(int index, KMLFORMAT* record)
{
    if (!record || index < 0 || index >= KMLSCountImportFormats()) return FALSE;
    fill(record, kSounds[index]);
    return TRUE;
}

BOOL WINAPI KMLAGetInfoFile(const char* path, KMLINFO* out)
{
    return info(path, out, true);
}

BOOL WINAPI KMLSGetInfoFile(const char* path, KMLINFO* out)
{
    return info(path, out, false);
}

// Asks whether this libavcodec has decoders for H.264, MP3 and 16-bit PCM; no file is opened.
BOOL WINAPI KMLSupportActiveMovie()
{
    // Pictures need no sound output: a machine without one plays videos silent.
    return avcodec_find_decoder(AV_CODEC_ID_H264) && avcodec_find_decoder(AV_CODEC_ID_MP3) &&
           avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
}

BOOL WINAPI KMLSoundOutput()
{
    // The user's sound server, or a sound device.
    struct stat st {};
    // Only the presence of a PulseAudio or PipeWire socket is tested, without connecting. With no
    // runtime directory the sound device alone decides.
    if (const std::string dir = kvXdgRuntimeDir(); !dir.empty())
        if (::stat((dir + "/pulse/native").c_str(), &st) == 0 || ::stat((dir + "/pipewire-0").c_str(), &st) == 0)
            return TRUE;
    return ::stat("/dev/snd/controlC0", &st) == 0;
}

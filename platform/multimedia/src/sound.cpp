// The sound output (see sound.h): libavformat, libavcodec and libswresample
// give a file's audio stream as 16-bit samples, FluidSynth renders a MIDI
// sequence with the General MIDI sound font, and a QAudioSink on the
// playback's own thread takes them.
#include "sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <fluidsynth.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QEventLoop>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

// One MiB, given to libavformat as "probesize": it limits how much of a file is read to tell its
// format and streams.
constexpr int kSoundProbeBytes = 1 << 20;
// Outside files: a sequence is read whole, so its size is bounded; streams
// past these counts and rates are not believed.
constexpr long long kMaxSequenceBytes = 16LL << 20;
constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;
// Sequences are rendered at this rate, the synthesizer's own defaults
// otherwise, without its reverb and chorus.
constexpr int kSynthRate = 44100;
constexpr double kSynthGain = 0.2;
// Frames made at a time, and the sink's buffer: enough that a busy machine's
// scheduling leaves no gap.
constexpr int kBlockFrames = 4096;
// At 44100 Hz this is 17640 frames, a little over four blocks of kBlockFrames.
constexpr int kBufferMs = 400;

// MIDI chunk lengths are big-endian and RIFF ones little-endian, hence the pair. Each byte is
// widened before its shift, so a top byte of 0x80 or more does not land in an int's sign bit. Both
// read four bytes, which the caller must have checked for.
uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Reads a MIDI variable-length number: seven bits a byte, high bits first, the top bit set while
// more follow. 0x83 0x60 gives 3 * 128 + 96 = 480. *p moves past the bytes read even on failure;
// *value is written on success alone.
bool varlen(const unsigned char* d, size_t* p, size_t end, uint32_t* value)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (*p >= end) return false;
        const unsigned char b = d[(*p)++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    // A fourth byte that still asks for more is refused, so a value has at most 28 bits.
    return false;
}

// Interleaved 16-bit frames from a source; 0 at its end.
class Source {
public:
    virtual ~Source() = default;
    // The buffer must hold frames * channels samples. A count below the one asked for is no end by
    // itself: run takes 0 as the end.
    virtual int Read(int16_t* out, int frames) = 0;
    // Moves to the place (ms) from the start, unless told to stop meanwhile.
    virtual void Seek(long long ms, const std::atomic<bool>& stop) = 0;
    // Zero until a derived class's Open succeeds; run builds the sink's format and its byte counts
    // from them.
    int rate = 0, channels = 0;
};

// Works by demand: Read empties m_pending, and when that runs out decodeMore feeds the decoder
// until a frame comes and convert turns it into samples of the output format. Seek moves the file
// roughly and leaves the exact place to convert, which drops the surplus frames.
class AvSource final : public Source {
public:
    // Open can return at any of its steps and leave the rest to this destructor, so each pointer
    // is tested on its own.
    ~AvSource() override
    {
        if (m_swr) swr_free(&m_swr);
        if (m_frame) av_frame_free(&m_frame);
        if (m_packet) av_packet_free(&m_packet);
        if (m_codec) avcodec_free_context(&m_codec);
        if (m_context) avformat_close_input(&m_context);
    }

    bool Open(const std::string& path)
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "probesize", std::to_string(kSoundProbeBytes).c_str(), 0);
        const int opened = avformat_open_input(&m_context, path.c_str(), nullptr, &options);
        // The call leaves the entries it did not use in the dictionary, so it is freed whether
        // opening worked or not.
        av_dict_free(&options);
        if (opened < 0) {
            m_context = nullptr;
            return false;
        }
        // Counted in AV_TIME_BASE units, microseconds: at most five seconds of the streams are
        // examined. It has to be set before the streams are looked into on the next line.
        m_context->max_analyze_duration = 5 * AV_TIME_BASE;
        if (avformat_find_stream_info(m_context, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        // The two -1 name no wanted stream and no related one, so the library picks the audio
        // stream and its decoder. A file with pictures alone gives a negative index and is refused
        // below.
        m_stream = av_find_best_stream(m_context, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (m_stream < 0 || !decoder) return false;
        const AVCodecParameters* p = m_context->streams[m_stream]->codecpar;
        if (p->ch_layout.nb_channels < 1 || p->ch_layout.nb_channels > kMaxChannels || p->sample_rate < 1 ||
            p->sample_rate > kMaxRate)
            return false;
        m_codec = avcodec_alloc_context3(decoder);
        if (!m_codec || avcodec_parameters_to_context(m_codec, p) < 0 || avcodec_open2(m_codec, decoder, nullptr) < 0)
            return false;
        // Mono stays mono, more channels are mixed to two; the rate is the
        // file's unless outside what outputs take.
        channels = m_codec->ch_layout.nb_channels >= 2 ? 2 : 1;
        // 44100 and 96000 are kept, while 4000 or 384000 become 48000 and the resampler makes up
        // the difference.
        rate = m_codec->sample_rate >= 8000 && m_codec->sample_rate <= 192000 ? m_codec->sample_rate : 48000;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        // The resampler comes last because it is set up from the opened codec and from the rate
        // and channels chosen above.
        return m_frame && m_packet && makeResampler();
    }

    // Needs a successful Open. The container's duration is in microseconds, hence the division by
    // 1000. The stream's own counts in its time base and is used if the container has none: 8000
    // units of 1/8000 s give 1000 ms.
    long long DurationMs() const
    {
        if (m_context->duration != AV_NOPTS_VALUE && m_context->duration > 0) return m_context->duration / 1000;
        const AVStream* s = m_context->streams[m_stream];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            return av_rescale_q(s->duration, s->time_base, AVRational{1, 1000});
        return -1;
    }

    // Fills the buffer across as many decoded frames as it takes, so a short count means the
    // stream has ended. m_at and the vector's size count samples, while got and n count frames,
    // hence the factors of channels.
    int Read(int16_t* out, int frames) override
    {
        int got = 0;
        while (got < frames) {
            if (m_at < m_pending.size()) {
                const int n = std::min<int>(frames - got, int((m_pending.size() - m_at) / size_t(channels)));
                std::memcpy(out + size_t(got) * size_t(channels), m_pending.data() + m_at,
                            size_t(n) * size_t(channels) * sizeof(int16_t));
                m_at += size_t(n) * size_t(channels);
                got += n;
                continue;
            }
            // A true answer can still leave nothing pending, when a seek dropped the whole frame;
            // the loop then simply asks again.
            if (!decodeMore()) break;
        }
        return got;
    }

    void Seek(long long ms, const std::atomic<bool>&) override
    {
        const AVStream* s = m_context->streams[m_stream];
        // Timestamps need not begin at zero, so the place is counted from the stream's start time.
        // With a start of 500 units of 1/1000 s, 2000 ms is timestamp 2500.
        const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        const int64_t target = start + av_rescale_q(ms, AVRational{1, 1000}, s->time_base);
        // A stream that cannot seek is decoded from where it is, the frames
        // before the place dropped.
        if (av_seek_frame(m_context, m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            // The decoder and the resampler both hold sound from before the jump. Flushing also
            // takes the decoder out of draining, so a source that had reached its end can be read
            // again once the two flags are cleared.
            avcodec_flush_buffers(m_codec);
            makeResampler();
            m_draining = m_done = false;
        }
        m_pending.clear();
        m_at = 0;
        // The place in output frames: 1500 ms at 44100 Hz is frame 66150. The backward seek
        // usually lands before it, and where exactly is known once a frame has been decoded, so
        // m_seeking leaves the count to convert.
        m_seekFrames = ms * rate / 1000;
        m_seeking = true;
    }

private:
    // Called by Open, and by Seek to get a resampler with nothing held back. The output is
    // interleaved 16-bit at the source's rate and channels, the input whatever the opened codec
    // gives.
    bool makeResampler()
    {
        if (m_swr) swr_free(&m_swr);
        AVChannelLayout in{};
        // Some streams state a number of channels but not which they are. The resampler needs a
        // layout to mix from, so the usual one for that number is assumed.
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, m_codec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &m_codec->ch_layout);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        const int made = swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &in, m_codec->sample_fmt,
                                             m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&outLayout);
        return made >= 0 && m_swr && swr_init(m_swr) >= 0;
    }

    // Converts what the decoder (or, with no frame, the resampler) holds.
    void convert(const AVFrame* frame)
    {
        const int in = frame ? frame->nb_samples : 0;
        // An upper bound that counts what the resampler already holds. The vector is sized to it
        // and then cut to the frames really written; an error from the conversion, being negative,
        // leaves it empty.
        const int room = swr_get_out_samples(m_swr, in);
        if (room <= 0) {
            m_pending.clear();
            m_at = 0;
            return;
        }
        m_pending.resize(size_t(room) * size_t(channels));
        // Interleaved output has a single plane, so one pointer is enough for two channels as
        // well.
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(m_pending.data())};
        const int n =
            swr_convert(m_swr, planes, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
        m_pending.resize(size_t(std::max(n, 0)) * size_t(channels));
        m_at = 0;
        if (m_seeking && frame) {
            // The first frame after a seek tells where decoding stands.
            m_seeking = false;
            const AVStream* s = m_context->streams[m_stream];
            const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
            const int64_t pts = frame->best_effort_timestamp;
            const long long at =
                pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts - start, s->time_base, AVRational{1, rate});
            // If the place is frame 66150 and decoding stands at 65536, 614 frames are dropped.
            // Landing past the place gives a negative difference, and nothing is dropped.
            m_skip = std::max(0LL, m_seekFrames - at);
        }
        // The surplus can span several decoded frames. With 3000 to skip and 1024 pending, all
        // 1024 go and 1976 remain for the next calls.
        const long long dropped = std::min<long long>(m_skip, (long long)(m_pending.size() / size_t(channels)));
        m_at = size_t(dropped) * size_t(channels);
        m_skip -= dropped;
    }

    // Gets one more frame into m_pending. The decoder is asked first and given a packet when it
    // says EAGAIN, the order in which it is sure to take one. Packets of other streams are read
    // and released without being decoded.
    bool decodeMore()
    {
        if (m_done) return false;
        // Bounds the work on a file whose packets go on without yielding a frame; the stream then
        // counts as ended.
        for (int guard = 0; guard < 1000000; ++guard) {
            int r = avcodec_receive_frame(m_codec, m_frame);
            if (r == 0) {
                convert(m_frame);
                av_frame_unref(m_frame);
                return true;
            }
            if (r == AVERROR(EAGAIN) && !m_draining) {
                r = av_read_frame(m_context, m_packet);
                if (r < 0) {
                    m_draining = true;
                    // The null packet tells the decoder that no more input comes. It hands out the
                    // frames it kept back and then reports its end, which leads to the lines below
                    // the loop.
                    avcodec_send_packet(m_codec, nullptr);
                    continue;
                }
                if (m_packet->stream_index == m_stream) avcodec_send_packet(m_codec, m_packet);
                av_packet_unref(m_packet);
                continue;
            }
            // The end (or an error): what the resampler still holds.
            m_done = true;
            // Changing the rate keeps some samples back in the resampler, and without this last
            // call the end of the sound would be lost. m_done is already set, so the next call
            // returns false at once.
            convert(nullptr);
            return m_at < m_pending.size();
        }
        m_done = true;
        return false;
    }

    AVFormatContext* m_context = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_stream = -1;
    // Converted samples, interleaved. Those before m_at have been given out or dropped, and
    // convert replaces the whole content, so it must not run while unread samples are left.
    std::vector<int16_t> m_pending;
    size_t m_at = 0;
    bool m_draining = false, m_done = false, m_seeking = false;
    // Both count frames at the output rate: the place sought from the stream's start, and the
    // frames still to be dropped before it.
    long long m_seekFrames = 0, m_skip = 0;
};

// Its value serves nothing; the initializer runs once when the program's statics are set up.
// Errors keep the library's own log function, as the three levels silenced here do not include
// them.
const bool kSynthQuiet = [] {
    // The synthesizer's notes on odd files are not the user's news.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    return true;
}();

class MidiSource final : public Source {
public:
    // The reverse of the order of making: the player refers to the synthesizer and the synthesizer
    // to its settings. Any of them may be null after an Open that stopped halfway.
    ~MidiSource() override
    {
        if (m_player) {
            fluid_player_stop(m_player);
            delete_fluid_player(m_player);
        }
        if (m_synth) delete_fluid_synth(m_synth);
        if (m_settings) delete_fluid_settings(m_settings);
    }

    // The settings have to be filled in before the synthesizer is made from them. A false return
    // may leave objects behind, which the destructor frees.
    bool Open(const std::vector<unsigned char>& sequence)
    {
        const std::string font = KvSoundFontPath();
        if (font.empty() || !(m_settings = new_fluid_settings())) return false;
        fluid_settings_setnum(m_settings, "synth.sample-rate", kSynthRate);
        fluid_settings_setnum(m_settings, "synth.gain", kSynthGain);
        fluid_settings_setint(m_settings, "synth.reverb.active", 0);
        fluid_settings_setint(m_settings, "synth.chorus.active", 0);
        fluid_settings_setint(m_settings, "synth.lock-memory", 0);
        // Only the instruments the sequence uses are read from the font.
        fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
        // The sequence advances with the samples rendered, not the clock.
        fluid_settings_setstr(m_settings, "player.timing-source", "sample");
        if (!(m_synth = new_fluid_synth(m_settings)) || fluid_synth_sfload(m_synth, font.c_str(), 1) == FLUID_FAILED)
            return false;
        // The player takes its own copy of the bytes, so the caller's vector need not outlive the
        // call; run passes a temporary.
        if (!(m_player = new_fluid_player(m_synth)) ||
            fluid_player_add_mem(m_player, sequence.data(), sequence.size()) != FLUID_OK ||
            fluid_player_play(m_player) != FLUID_OK)
            return false;
        rate = kSynthRate;
        channels = 2;
        return true;
    }

    int Read(int16_t* out, int frames) override
    {
        // The status is looked at before rendering, so the block in which the sequence ends is
        // still given whole and the next call returns 0.
        if (fluid_player_get_status(m_player) != FLUID_PLAYER_PLAYING) return 0;
        // Left starts at sample 0 and right at sample 1, both in steps of 2, which interleaves
        // them in the one buffer.
        if (fluid_synth_write_s16(m_synth, frames, out, 0, 2, out, 1, 2) != FLUID_OK) return 0;
        return frames;
    }

    void Seek(long long ms, const std::atomic<bool>& stop) override
    {
        // Rendered and dropped: the sequence's state at the place is the
        // sum of its events up to there.
        std::vector<int16_t> scratch(2 * 4096);
        // The cost grows with the place: 90 s are 3969000 frames, 969 blocks to render. Stop waits
        // for this thread, so the flag is looked at before each block.
        for (long long left = ms * rate / 1000; left > 0 && !stop;) {
            const int n = Read(scratch.data(), int(std::min<long long>(left, 4096)));
            if (n == 0) break;
            left -= n;
        }
    }

private:
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_player_t* m_player = nullptr;
};

// Stat comes before opening, so a folder or a pipe is refused without being opened. A file of
// exactly the limit passes, and an empty one gives true with no bytes. On false *out is left as it
// was.
bool readFile(const std::string& path, long long limit, std::vector<unsigned char>* out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool isSequenceHead(const std::string& path)
{
    unsigned char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than 12 bytes fails the read but still leaves its bytes in head. Four are
    // enough for "MThd", while the RIFF form needs all twelve, hence the count in the test below.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) && in.gcount() < 4) return false;
    return std::memcmp(head, "MThd", 4) == 0 ||
           (in.gcount() == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0);
}

} // namespace

// The bytes are returned as a copy, independent of d. In a RIFF file the chunks after the 12-byte
// head are walked until "data"; the size in the head itself is not consulted.
std::vector<unsigned char> KvMidiSequence(const unsigned char* d, size_t n)
{
    if (!d) return {};
    if (n >= 4 && std::memcmp(d, "MThd", 4) == 0) return std::vector<unsigned char>(d, d + n);
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "RMID", 4) != 0) return {};
    for (size_t at = 12; at + 8 <= n;) {
        const size_t length = le32(d + at + 4);
        // Compared by subtraction, which cannot wrap as the loop has made sure of the 8 header
        // bytes. A chunk that claims more than is left ends the search.
        if (length > n - at - 8) return {};
        if (std::memcmp(d + at, "data", 4) == 0) return std::vector<unsigned char>(d + at + 8, d + at + 8 + length);
        // RIFF chunks are padded to an even length, and the pad byte is not counted in it: a chunk
        // of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return {};
}

// One pass over the tracks gathers the tempo changes and the latest tick of any event; ticks
// become time after that, because a tempo change in one track holds for all the others.
long long KvMidiLengthMs(const unsigned char* d, size_t n)
{
    if (!d || n < 14 || std::memcmp(d, "MThd", 4) != 0) return -1;
    const size_t header = be32(d + 4);
    // The first 8 bytes are the chunk's name and length, the next 6 the fields read below. A
    // longer header is accepted, and the tracks are looked for behind its full length.
    if (header < 6 || header > n - 8) return -1;
    const unsigned tracks = unsigned(d[10]) << 8 | d[11];
    const unsigned division = unsigned(d[12]) << 8 | d[13];
    if (division == 0) return -1;
    struct Tempo {
        uint64_t tick;
        uint32_t usPerQuarter;
    };
    std::vector<Tempo> tempos;
    uint64_t last = 0;
    unsigned seen = 0;
    for (size_t at = 8 + header; seen < tracks && at + 8 <= n;) {
        const size_t length = be32(d + at + 4);
        const bool track = std::memcmp(d + at, "MTrk", 4) == 0;
        const size_t begin = at + 8, end = begin + length;
        if (length > n - begin) return -1; // cut short
        // Set before the events are read, so a track given up halfway does not disturb where the
        // next chunk is found.
        at = end;
        if (!track) continue; // chunks of other kinds are passed by
        ++seen;
        // Each track counts its ticks from zero, while last keeps the highest tick over all of
        // them.
        uint64_t tick = 0;
        unsigned char running = 0;
        for (size_t p = begin; p < end;) {
            uint32_t delta = 0;
            // Breaking here gives up this track alone. What it told so far still counts, and the
            // following tracks are read.
            if (!varlen(d, &p, end, &delta) || p >= end) break;
            tick += delta;
            const unsigned char status = d[p];
            if (status == 0xFF) {
                uint32_t size = 0;
                if (p + 2 > end) break;
                const unsigned char type = d[p + 1];
                p += 2;
                if (!varlen(d, &p, end, &size) || size > end - p) break;
                if (type == 0x51 && size == 3)
                    tempos.push_back(Tempo{tick, uint32_t(d[p]) << 16 | uint32_t(d[p + 1]) << 8 | d[p + 2]});
                p += size;
                // The end-of-track event counts too, so a rest written after the last note belongs
                // to the length.
                last = std::max(last, tick);
                if (type == 0x2F) break;
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t size = 0;
                ++p;
                if (!varlen(d, &p, end, &size) || size > end - p) break;
                p += size;
            } else {
                if (status & 0x80) {
                    if (status >= 0xF0) break;
                    // Running status: an event may leave out its status byte and reuse the one
                    // before. p moves for a status byte alone, so without one it already stands at
                    // the first data byte. A data byte before any status ends the track.
                    running = status;
                    ++p;
                } else if (!running) {
                    break;
                }
                const unsigned kind = running & 0xF0;
                // Program change and channel pressure have one data byte, the other channel
                // messages two. This may carry p past end, which the loop's condition catches.
                p += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            }
            last = std::max(last, tick);
        }
    }
    if (seen == 0) return -1;
    if (division & 0x8000) {
        // Frames a second and ticks a frame.
        const int fps = -int(static_cast<signed char>(division >> 8));
        const int perFrame = int(division & 0xFF);
        if (fps <= 0 || perFrame == 0) return -1;
        return (long long)(double(last) * 1000.0 / (double(fps) * perFrame));
    }
    // Stable, so of several changes at one tick the one read last takes effect; those before it
    // hold for zero ticks.
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    double us = 0;
    uint64_t from = 0;
    // Microseconds a quarter note until the first change, the standard's 120 quarters a minute.
    uint32_t tempo = 500000;
    for (const Tempo& t : tempos) {
        if (t.tick > last) break;
        // Adds the stretch up to this change at the tempo before it. With 480 ticks a quarter, 480
        // ticks at 1000000 and then 960 at 250000 give 1000 + 500 = 1500 ms.
        us += double(t.tick - from) * tempo / division;
        from = t.tick;
        tempo = t.usPerQuarter;
    }
    us += double(last - from) * tempo / division;
    return (long long)(us / 1000.0);
}

// FluidSynth's configured default comes first, then two usual places, and the first that is a
// regular file wins. The settings are made just to ask for that default, and the string they hand
// out must be freed by the caller.
std::string KvSoundFontPath()
{
    std::vector<std::string> candidates;
    if (fluid_settings_t* s = new_fluid_settings()) {
        char* font = nullptr;
        if (fluid_settings_dupstr(s, "synth.default-soundfont", &font) == FLUID_OK && font) {
            candidates.emplace_back(font);
            fluid_free(font);
        }
        delete_fluid_settings(s);
    }
    candidates.emplace_back("/usr/share/sounds/sf2/default-GM.sf2");
    candidates.emplace_back("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    for (const std::string& c : candidates) {
        struct stat st {};
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
    }
    return {};
}

std::unique_ptr<KvSound> KvSound::Open(const std::string& path)
{
    // make_unique could not reach the private constructor.
    std::unique_ptr<KvSound> sound(new KvSound);
    sound->m_path = path;
    // The head settles the way taken: a file that starts like a sequence but is broken is refused,
    // not tried with the decoders.
    if (isSequenceHead(path)) {
        std::vector<unsigned char> data;
        if (!readFile(path, kMaxSequenceBytes, &data)) return nullptr;
        const std::vector<unsigned char> sequence = KvMidiSequence(data.data(), data.size());
        sound->m_lengthMs = KvMidiLengthMs(sequence.data(), sequence.size());
        if (sound->m_lengthMs < 0 || KvSoundFontPath().empty()) return nullptr;
        sound->m_midi = true;
        return sound;
    }
    // The probe opens the decoder as playback would, so a file that passes has a stream that can
    // be decoded. It is dropped on return, and each Play opens a source of its own. A length of -1
    // is no reason to refuse.
    AvSource probe;
    if (!probe.Open(path)) return nullptr;
    sound->m_lengthMs = probe.DurationMs();
    return sound;
}

KvSound::~KvSound()
{
    // Destroying a thread that is still joinable would end the program.
    Stop();
}

void KvSound::Play(long long fromMs)
{
    Stop();
    // The output is asked for on the caller's thread, where the desktop's
    // audio devices are watched from.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // The flags are reset while no playback thread exists, since Stop has joined the last one.
    // m_running is set here and not in the thread, so Playing does not answer false before the
    // thread has got going.
    m_stop = false;
    m_failed = m_ended = false;
    m_positionMs = std::max(0LL, fromMs);
    m_running = true;
    m_thread = std::thread([this, device, fromMs] {
        run(fromMs, device);
        // Reached from every return of run, so no path in it has to clear the flag.
        m_running = false;
    });
}

void KvSound::Stop()
{
    // The flag goes first, or the join would wait for the sound's end. With nothing playing this
    // does no harm, and m_positionMs is left alone, so the place can be read afterwards.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}

// The source is made, read and destroyed on this thread; the object's other methods meet it
// through the atomics. The seek comes before the sink opens, as rendering a sequence up to a late
// place can take longer than the buffer lasts.
void KvSound::run(long long fromMs, const QAudioDevice& device)
{
    std::unique_ptr<Source> source;
    if (m_midi) {
        std::vector<unsigned char> data;
        auto midi = std::make_unique<MidiSource>();
        if (readFile(m_path, kMaxSequenceBytes, &data) && midi->Open(KvMidiSequence(data.data(), data.size())))
            source = std::move(midi);
    } else {
        auto av = std::make_unique<AvSource>();
        if (av->Open(m_path)) source = std::move(av);
    }
    if (!source) return;
    if (fromMs > 0) source->Seek(fromMs, m_stop);

    // The sink's own events run on this thread.
    QEventLoop events;
    QAudioFormat format;
    format.setSampleRate(source->rate);
    format.setChannelCount(source->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        m_failed = true;
        return;
    }
    // Two bytes a sample: 4 for stereo, 2 for mono.
    const int frameBytes = 2 * source->channels;
    // The first block is made before the sink opens: a sequence's first
    // instruments are read from the font then, not while the sink runs dry.
    std::vector<int16_t> block(size_t(kBlockFrames) * size_t(source->channels));
    // Both are byte offsets into block. If the first read gives nothing they are equal, and the
    // loop asks again and finds the end in the ordinary way.
    size_t blockAt = 0, blockEnd = size_t(source->Read(block.data(), kBlockFrames)) * size_t(frameBytes);
    QAudioSink sink(device, format);
    // Has to be set before start. The frames are worked out first and then multiplied, so the size
    // is a whole number of frames: 48000 Hz stereo gives 19200 * 4 = 76800 bytes.
    sink.setBufferSize(qsizetype(source->rate) * kBufferMs / 1000 * frameBytes);
    QIODevice* out = sink.start();
    if (!out || sink.error() != QAudio::NoError) {
        m_failed = true;
        return;
    }
    using Clock = std::chrono::steady_clock;
    long long written = 0; // frames
    bool drained = false;
    Clock::time_point drainedAt;
    long long drainWaitMs = 0;
    while (!m_stop) {
        events.processEvents(QEventLoop::AllEvents);
        // Other states, such as the sink having run dry for a moment, do not end the playback.
        if (sink.error() == QAudio::FatalError || sink.error() == QAudio::IOError) {
            m_failed = true;
            break;
        }
        const long long writtenMs = written * 1000 / source->rate;
        // Held to what was written, so the place told does not run ahead of the sound handed over.
        const long long heardMs = std::min<long long>(sink.processedUSecs() / 1000, writtenMs);
        m_positionMs = fromMs + heardMs;
        if (!drained) {
            // A new block is read once the old one is written out. The sink may take part of a
            // block, and the rest goes in later rounds.
            if (blockAt == blockEnd) {
                const int n = source->Read(block.data(), kBlockFrames);
                if (n == 0) {
                    drained = true;
                    drainedAt = Clock::now();
                    // What is queued plays out; a sink that never says so
                    // is given a few seconds more.
                    drainWaitMs = writtenMs - heardMs + 4000;
                    continue;
                }
                blockAt = 0;
                blockEnd = size_t(n) * size_t(frameBytes);
            }
            const qint64 room = std::min<qint64>(sink.bytesFree(), qint64(blockEnd - blockAt));
            if (room >= frameBytes) {
                // Cut to whole frames, or left and right would change places: of 1030 free bytes a
                // stereo sound writes 1028.
                const qint64 put =
                    out->write(reinterpret_cast<const char*>(block.data()) + blockAt, room - room % frameBytes);
                if (put > 0) {
                    blockAt += size_t(put);
                    written += put / frameBytes;
                    // Goes round without the sleep, so the buffer is filled as fast as the sink
                    // takes the data.
                    continue;
                }
            }
        } else if (heardMs >= writtenMs - 10 ||
                   std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - drainedAt).count() >
                       drainWaitMs) {
            // The clock may stand up to 10 ms short, or have stopped early, so the place is set to
            // the full length written. m_ended is set here alone; a stop or a failed output leaves
            // it false.
            m_positionMs = fromMs + writtenMs;
            m_ended = true;
            break;
        }
        // Short against the 400 ms buffer, and also about how long Stop waits for this loop to
        // notice it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sink.stop();
}

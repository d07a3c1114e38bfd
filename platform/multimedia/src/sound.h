// The library's sound output: a file's sound decoded (or, for a MIDI
// sequence, synthesised) on a thread of its own and written to the desktop's
// audio output. Without an output the playback ends at once and says so.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QAudioDevice;

// The length of a standard MIDI file's sequence (its tempo map applied to
// the last event of its tracks) in ms; -1 when the data is no such file.
long long KvMidiLengthMs(const unsigned char* data, size_t size);

// The standard MIDI file inside the data: the data itself, or the "data"
// chunk of a RIFF MIDI file; empty when there is none.
std::vector<unsigned char> KvMidiSequence(const unsigned char* data, size_t size);

// The sound font the sequences are played with; empty when none is installed.
std::string KvSoundFontPath();

class KvSound {
public:
    // The sound of the file (a MIDI sequence, else its first audio stream);
    // null when it has none or cannot be read within the library's limits.
    static std::unique_ptr<KvSound> Open(const std::string& path);
    ~KvSound();
    KvSound(const KvSound&) = delete;
    KvSound& operator=(const KvSound&) = delete;

    // -1 when unknown.
    long long LengthMs() const { return m_lengthMs; }
    // Starts playing from the place (ms), stopping a playback under way.
    void Play(long long fromMs);
    // Stops and keeps the place reached.
    void Stop();
    // True from Play until the sound's end, a stop or a failed output.
    bool Playing() const { return m_running.load(); }
    // The place heard (ms).
    long long PositionMs() const { return m_positionMs.load(); }
    // The last Play found no audio output.
    bool OutputFailed() const { return m_failed.load(); }
    // The sound played to its end.
    bool Ended() const { return m_ended.load(); }

private:
    KvSound() = default;
    void run(long long fromMs, const QAudioDevice& device);

    std::string m_path;
    bool m_midi = false;
    long long m_lengthMs = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_running{false}, m_failed{false}, m_ended{false};
    std::atomic<long long> m_positionMs{0};
};

// A private sound server for the tests that play sound: pulseaudio with one
// null sink, in a folder of its own, started once per test program and made
// the program's server (PULSE_SERVER) before anything opens an output; what
// the sink plays is captured from its monitor with parec.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvtest {

// A program started with its output and errors in files; home, when given,
// is its home and runtime folder.
inline pid_t SpawnQuiet(const std::vector<std::string>& args, const std::string& output, const std::string& errors,
                        const char* home)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Gone with the test program, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    if (home) {
        ::setenv("HOME", home, 1);
        ::setenv("XDG_RUNTIME_DIR", home, 1);
        ::setenv("XDG_CONFIG_HOME", home, 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SoundServer {
public:
    static constexpr int kRate = 44100;

    // The program's one server; Failure() says why there is none.
    static SoundServer& Get()
    {
        static SoundServer server;
        return server;
    }

    const std::string& Failure() const { return m_failure; }
    const std::string& Address() const { return m_address; }
    const std::string& Folder() const { return m_folder; }

    // What the sink plays from now on, 16-bit stereo at kRate.
    class Capture {
    public:
        explicit Capture(const SoundServer& server) : m_file(server.Folder() + "/capture.raw")
        {
            ::unlink(m_file.c_str()); // the last capture's samples are no sign of this one listening
            m_pid = SpawnQuiet({"parec", "--server=" + server.Address(), "--device=capture.monitor", "--format=s16le",
                                "--rate=" + std::to_string(kRate), "--channels=2", "--raw", "--latency-msec=20"},
                               m_file, server.Folder() + "/parec.log", nullptr);
            // The monitor gives silence from the start: samples tell it listens.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            struct stat st {};
            while (std::chrono::steady_clock::now() < until &&
                   (::stat(m_file.c_str(), &st) != 0 || st.st_size < 4 * kRate / 50))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ~Capture() { Stop(); }
        // The samples captured, interleaved.
        std::vector<int16_t> Stop()
        {
            if (m_pid > 0) {
                ::kill(m_pid, SIGTERM);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = -1;
            }
            const std::string bytes = FileText(m_file);
            std::vector<int16_t> samples(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
            return samples;
        }

    private:
        std::string m_file;
        pid_t m_pid = -1;
    };

    ~SoundServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }

private:
    SoundServer()
    {
        char pattern[] = "/tmp/kv-sound-XXXXXX";
        if (!::mkdtemp(pattern)) {
            m_failure = "no temporary folder";
            return;
        }
        m_folder = pattern;
        const std::string socket = m_folder + "/native";
        m_pid = SpawnQuiet(
            {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
             "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
             "module-null-sink sink_name=capture norewinds=1 rate=" + std::to_string(kRate) + " channels=2"},
            "/dev/null", m_folder + "/server.log", m_folder.c_str());
        if (m_pid < 0) {
            m_failure = "pulseaudio could not be started";
            return;
        }
        m_address = "unix:" + socket;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        struct stat st {};
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_failure = "pulseaudio ended: " + FileText(m_folder + "/server.log");
                return;
            }
            if (::stat(socket.c_str(), &st) == 0 &&
                std::system(("pactl --server=" + m_address + " info >/dev/null 2>&1").c_str()) == 0) {
                ::setenv("PULSE_SERVER", m_address.c_str(), 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_failure = "pulseaudio did not answer: " + FileText(m_folder + "/server.log");
    }

    std::string m_folder, m_address, m_failure;
    pid_t m_pid = -1;
};

} // namespace kvtest

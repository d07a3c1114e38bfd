/*
 * Pins the fonts the text tests run against, puts questions to a helper Python process, and
 * supplies a bitmap to draw on and a font selection that release themselves. The environment
 * registers itself before main; its SetUp pins the folders and then has the helper write one more
 * font, so the kern-free path is empty until then. A question goes through oracle to a single
 * child over two pipes, and lines turns the answer into rows of words. A Selected has to end
 * before the Canvas whose DC it uses.
 */
#include "font_env.h"

#include "kv_test_fonts.h"
#include "win/dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fonttest {

namespace {

std::unique_ptr<KvPinnedFonts> g_fonts;
std::string g_kernFree;

// The DejaVu, Liberation, Droid (CJK) and OCR-B folders, and a folder of the fonts the
// tests make; the generic families in DejaVu.
class FontEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_fonts = std::make_unique<KvPinnedFonts>();
        const std::string dir = g_fonts->folder();
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir + "/extra");
        ASSERT_TRUE(g_fonts->pin(
            {kKvDejaVuFonts, kKvLiberationFonts, kKvDroidFonts, "/usr/share/fonts/opentype/ocr-b", dir + "/extra"},
            {{"sans-serif", "DejaVu Sans"}, {"serif", "DejaVu Serif"}, {"monospace", "DejaVu Sans Mono"}}));
        g_kernFree = dir + "/extra/KernFreeSans.ttf";
        // The answer is not looked at: a helper that could not start gives an empty string too, so
        // the check for the file below decides. Asked after pin, since the child takes over the
        // environment as it is when it starts.
        oracle(std::string("strip-kern ") + kLiberationSans + " " + g_kernFree + " 'Kern Free Sans'");
        ASSERT_TRUE(std::filesystem::exists(g_kernFree)) << "python3-fonttools is needed";
    }
    void TearDown() override { g_fonts.reset(); }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

} // namespace

const std::string& kernFreeSans()
{
    return g_kernFree;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

namespace {

// The oracle as one process for the whole program ("serve": a command a
// line, each answer ended by a line "=== done"): python and fontTools start
// once, not once a question.
class OracleProcess {
public:
    ~OracleProcess()
    {
        if (to_) std::fclose(to_); // the end of its input ends it
        if (from_) std::fclose(from_);
        // Comes after closing the input: a child still waiting for commands would not exit, and
        // this call would block.
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    std::string ask(const std::string& args)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) start();
        std::string out;
        if (!to_ || !from_) return out;
        // A command must hold no line break, or it would count as two and later answers would fall
        // behind their questions.
        const std::string line = args + "\n";
        // The flush sends the line on; if it stayed in the stdio buffer, the child would have
        // nothing to answer and getline below would wait for good.
        if (std::fwrite(line.data(), 1, line.size(), to_) != line.size() || std::fflush(to_) != 0) return out;
        char* buf = nullptr;
        size_t room = 0;
        ssize_t n;
        while ((n = getline(&buf, &room, from_)) > 0) {
            if (std::strcmp(buf, "=== done\n") == 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        std::free(buf);
        return out;
    }

private:
    void start()
    {
        // Set before anything can fail, so a failed start is not tried again and later questions
        // return empty at once.
        started_ = true;
        int in[2], out[2];
        // Close-on-exec keeps our ends out of the child and out of commands started by run; a
        // stray copy of in[1] would keep the child's input from ending. The copies dup2 makes on 0
        // and 1 do stay open.
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char python[] = KV_SYSTEM_PYTHON, script[] = KV_FONT_ORACLE, serve[] = "serve";
        char* argv[] = {python, script, serve, nullptr};
        if (posix_spawn(&pid_, python, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With out[1] still open here, getline would not see the end of the output if the child
        // died.
        close(in[0]);
        close(out[1]);
        if (pid_ <= 0) {
            close(in[1]);
            close(out[0]);
            return;
        }
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }

    std::mutex mutex_;
    bool started_ = false;
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

} // namespace

std::string oracle(const std::string& args)
{
    // Reading commands answer the same each time: asked once per program.
    static std::map<std::string, std::string> answers;
    static OracleProcess process;
    // A prefix test. These two commands write font files, so they have to run each time and are
    // not stored.
    const bool reads = args.rfind("strip-kern", 0) != 0 && args.rfind("rename", 0) != 0;
    if (reads)
        if (auto it = answers.find(args); it != answers.end()) return it->second;
    std::string out = process.ask(args);
    if (reads) answers[args] = out;
    return out;
}

std::vector<std::vector<std::string>> lines(const std::string& text)
{
    // Blank lines give no row, so callers may read row[0] unchecked.
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> v;
        std::string w;
        while (words >> w) v.push_back(w);
        if (!v.empty()) out.push_back(v);
    }
    return out;
}

Canvas::Canvas(int width, int height) : w(width), h(height)
{
    void* p = nullptr;
    bm = kvGdiCreateTopDownDib(nullptr, w, h, &p);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bm);
    clear();
}

Canvas::~Canvas()
{
    // The bitmap leaves the DC first, as GDI does not delete one that is still selected.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

void Canvas::clear(COLORREF c)
{
    // COLORREF keeps red in the low byte and the DIB keeps blue there, so the two trade places:
    // 0x030201 becomes 0x010203.
    const uint32_t v = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    for (int i = 0; i < w * h; ++i) bits[i] = v;
}

COLORREF Canvas::at(int x, int y) const
{
    const uint32_t v = bits[y * w + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

RECT Canvas::inkBounds() const
{
    // Starts inside out so that the first inked pixel sets all four sides. Right and bottom are
    // exclusive: one pixel at (3, 5) gives {3, 5, 4, 6}.
    RECT r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((bits[y * w + x] & 0xFFFFFF) != 0xFFFFFF) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    if (r.right <= r.left) r = RECT{0, 0, 0, 0};
    return r;
}

LOGFONTA logFont(const char* face, int height, int weight, BYTE charset)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

Selected::Selected(HDC d, const LOGFONTA& lf) : dc(d), font(CreateFontIndirectA(&lf)), old(SelectObject(d, font)) {}

Selected::Selected(HDC d, const char* face, int height, int weight, BYTE charset)
    : Selected(d, logFont(face, height, weight, charset))
{}

Selected::~Selected()
{
    SelectObject(dc, old);
    DeleteObject(font);
}

} // namespace fonttest

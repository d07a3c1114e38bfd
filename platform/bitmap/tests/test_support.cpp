/*
 * Runs ImageMagick and ffmpeg as outside oracles and brings their pictures and the library's
 * images into one form, Rgb, so that tests can compare them. Command text goes through Shell; the
 * picture comes back on standard output or in a file beside the input, and ParsePnm turns its
 * bytes into top-row-first pixels. ImageRgb gives the same form for a library image, and MaxDiff,
 * MeanDiff and Mean work on the result. Failure travels as emptiness: a missing file or failed
 * tool yields an empty string, that an empty Rgb, and that a difference no equal pictures can
 * give.
 */
#include "test_support.h"
#include "kv_test_scratch.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kbltest {

Scratch::Scratch()
{
    // mkdtemp overwrites the six X in place, so the string must be writable and holds the real
    // folder name afterwards. If it fails, m_folder stays empty and the destructor removes
    // nothing.
    std::string path = (KvTestScratch() / "kbl_test_XXXXXX").string();
    if (mkdtemp(path.data())) m_folder = path;
}

Scratch::~Scratch()
{
    if (!m_folder.empty()) Shell("rm -rf '" + m_folder + "'");
}

// popen hands the text to sh, so quoting, redirection and pipes work in it. Standard error is not
// captured unless the command redirects it.
std::string Shell(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    // pclose returns a wait status, not the exit code: exit 3 must be unpacked to 3, and a shell
    // killed by a signal has no code and gives -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

void RequireTool(const char* tool)
{
    int status = 0;
    Shell(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << tool << " is missing (scripts/deps.txt installs it)";
}

Rgb MagickRgb(const std::string& path)
{
    // The [0] picks the first picture, and -depth 8 keeps the PPM maximum at 255, the one value
    // ParsePnm accepts.
    return ParsePnm(Shell("convert '" + path + "[0]' -depth 8 ppm:- 2>/dev/null"));
}

std::vector<std::string> MagickOutputs(const std::vector<std::string>& paths, const std::string& frames,
                                       const std::string& arguments, const std::string& coder)
{
    // Parentheses that respect settings keep each file's conversion its own.
    std::string command = "convert null: -respect-parentheses";
    // Each group reads one file, writes it and deletes it from the list, so the next group starts
    // without it. With coder ppm, a.bmp goes to a.bmp.ppm.
    for (const std::string& p : paths)
        command +=
            " \\( '" + p + frames + "' " + arguments + " -write " + coder + ":'" + p + "." + coder + "' +delete \\)";
    Shell(command + " null: 2>/dev/null");
    std::vector<std::string> outputs;
    // Results keep the order of paths; a file that was not written leaves an empty string in its
    // place, so indexes still match.
    for (const std::string& p : paths) outputs.push_back(ReadFile(p + "." + coder));
    return outputs;
}

std::vector<Rgb> MagickRgbs(const std::vector<std::string>& paths)
{
    std::vector<Rgb> rgbs;
    for (const std::string& ppm : MagickOutputs(paths, "[0]", "-depth 8", "ppm")) rgbs.push_back(ParsePnm(ppm));
    return rgbs;
}

std::vector<Rgb> FfmpegRgbs(const std::vector<std::string>& paths)
{
    std::string inputs, outputs;
    // ffmpeg takes its inputs before its outputs, so the two parts are gathered apart. The -map
    // option ties output i to input i; without it ffmpeg would pick a stream from among all the
    // inputs.
    for (size_t i = 0; i < paths.size(); ++i) {
        inputs += " -i '" + paths[i] + "'";
        outputs += " -map " + std::to_string(i) + ":v -frames:v 1 -pix_fmt rgb24 '" + paths[i] + ".ffmpeg.ppm'";
    }
    Shell("ffmpeg -v error -y" + inputs + outputs);
    std::vector<Rgb> rgbs;
    for (const std::string& p : paths) rgbs.push_back(ReadPnm(p + ".ffmpeg.ppm"));
    return rgbs;
}

// Builds the command text and runs nothing, so a caller can pass it to Shell or several of them to
// ShellAll.
std::string MagickWrites(const std::vector<MagickGroup>& groups)
{
    std::string command = "convert null: -respect-parentheses";
    for (const MagickGroup& g : groups) {
        command += " \\( " + g.picture;
        for (const MagickFile& f : g.files) {
            std::string settings = f.settings, coder;
            // A last word ending in a colon is the coder and must stand directly before the path:
            // "-compress RLE BMP3:" splits into "-compress RLE" and "BMP3:", while "BMP3:" alone
            // leaves no settings. Without one, ImageMagick goes by the path's extension.
            if (!settings.empty() && settings.back() == ':') {
                const size_t space = settings.rfind(' ');
                coder = space == std::string::npos ? settings : settings.substr(space + 1);
                settings.resize(space == std::string::npos ? 0 : space);
            }
            // The settings act on a clone, which is deleted after writing, so the group's picture
            // is unchanged for the next file.
            command += " \\( +clone " + settings + " -write " + coder + "'" + f.path + "' +delete \\)";
        }
        command += " +delete \\)";
    }
    return command + " null:";
}

void ShellAll(const std::vector<std::string>& commands)
{
    std::string script;
    // Each command gets its own background subshell, and the closing wait holds the shell until
    // they have ended. Their output and exit codes are dropped.
    for (const std::string& c : commands) script += "( " + c + " ) >/dev/null 2>&1 &\n";
    Shell(script + "wait");
}

Rgb FfmpegRgb(const std::string& path, const Scratch& scratch)
{
    const std::string out = scratch.Path("ffmpeg.ppm");
    Shell("ffmpeg -v error -y -i '" + path + "' -frames:v 1 -pix_fmt rgb24 '" + out + "'");
    return ReadPnm(out);
}

Rgb ReadPnm(const std::string& path)
{
    return ParsePnm(ReadFile(path));
}

Rgb ParsePnm(const std::string& data)
{
    Rgb rgb;
    // Header: magic, width, height, maximum, with comment lines between.
    size_t at = 0;
    // Leaves the position on the white space that ends the token, and returns an empty token at
    // the end of the data.
    auto token = [&]() {
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
            if (at < data.size() && data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
                // Blanks or another comment may follow this one, so both are skipped again.
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
        return data.substr(start, at - start);
    };
    const std::string magic = token();
    const std::string w = token(), h = token(), max = token();
    // Text formats such as P3 and 16-bit files with maximum 65535 end here as an empty picture.
    if ((magic != "P6" && magic != "P5") || w.empty() || h.empty() || max != "255") return Rgb{};
    // Skipping a run of blanks would be wrong here, since a first pixel byte of 10 or 32 looks
    // like white space.
    ++at; // the one white-space byte before the pixels
    rgb.width = std::stoi(w);
    rgb.height = std::stoi(h);
    const bool grey = magic == "P5";
    const size_t n = static_cast<size_t>(rgb.width) * rgb.height;
    // A 2 by 2 P6 picture with an 11-byte header needs 11 + 12 = 23 bytes; shorter data counts as
    // no picture.
    if (data.size() < at + n * (grey ? 1 : 3)) return Rgb{};
    for (size_t i = 0; i < n; ++i) {
        if (grey) {
            const unsigned char v = static_cast<unsigned char>(data[at + i]);
            rgb.bytes.insert(rgb.bytes.end(), {v, v, v});
        } else {
            for (int k = 0; k < 3; ++k) rgb.bytes.push_back(static_cast<unsigned char>(data[at + 3 * i + k]));
        }
    }
    return rgb;
}

Rgb ImageRgb(short image)
{
    Rgb rgb;
    rgb.width = KBLWidth(image);
    rgb.height = KBLHeight(image);
    const int bpp = KBLbpp(image), stride = KBLGetScanBytes(image);
    const BYTE* bits = KBLGetBits(image);
    if (!bits) return rgb;
    for (int y = 0; y < rgb.height; ++y) {
        // The library's rows are stored bottom first, so output row 0 comes from the last stored
        // row.
        const BYTE* row = bits + static_cast<size_t>(rgb.height - 1 - y) * stride;
        for (int x = 0; x < rgb.width; ++x) {
            if (bpp == 24) {
                rgb.bytes.insert(rgb.bytes.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            int index = 0;
            // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is bit 5 of byte 1; at
            // 4 bits, x = 4 is the high half of byte 2 and x = 5 its low half.
            if (bpp == 1) index = (row[x >> 3] >> (7 - (x & 7))) & 1;
            if (bpp == 4) index = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
            if (bpp == 8) index = row[x];
            const COLORREF c = KBLGetColorFromPalette(image, index);
            rgb.bytes.insert(rgb.bytes.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    return rgb;
}

short ImageFromRgb(const Rgb& rgb)
{
    const short image = KBLCreateImage(rgb.width, rgb.height, 24);
    BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const unsigned char* p = rgb.bytes.data() + (static_cast<size_t>(y) * rgb.width + x) * 3;
            // Reverses ImageRgb: the row order is flipped and red and blue are swapped. Rows
            // advance by the library's stride, which need not be 3 * width.
            BYTE* q = bits + static_cast<size_t>(rgb.height - 1 - y) * stride + 3 * x;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    return image;
}

int MaxDiff(const Rgb& a, const Rgb& b)
{
    // Two empty pictures also give -1, so two failed decodes do not pass as equal. As -1 lies
    // below any tolerance, an upper bound alone does not catch it.
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size() || a.bytes.empty()) return -1;
    int worst = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) worst = std::max(worst, std::abs(a.bytes[i] - b.bytes[i]));
    return worst;
}

double MeanDiff(const Rgb& a, const Rgb& b)
{
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size() || a.bytes.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) sum += std::abs(a.bytes[i] - b.bytes[i]);
    return sum / static_cast<double>(a.bytes.size());
}

void Mean(const Rgb& rgb, double mean[3])
{
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < rgb.bytes.size(); ++i) sum[i % 3] += rgb.bytes[i];
    const double n = static_cast<double>(rgb.bytes.size() / 3);
    for (int k = 0; k < 3; ++k) mean[k] = n > 0 ? sum[k] / n : 0;
}

std::string Identify(const std::string& path)
{
    return Shell("identify -verbose '" + path + "' 2>&1");
}

std::vector<std::string> IdentifyVerbose(const std::vector<std::string>& paths)
{
    std::string command = "identify -verbose";
    for (const std::string& p : paths) command += " '" + p + "'";
    // Each picture's text starts with an "Image:" line and names its file
    // in the next.
    std::istringstream in(Shell(command + " 2>/dev/null"));
    std::vector<std::string> texts(paths.size());
    std::string line, block;
    auto flush = [&] {
        const std::string file = Field(block, "Filename");
        // Pictures of a many-picture file may be named "a.gif[1]", so the path followed by a
        // bracket matches too, while "a.gif2" does not. Their blocks are appended in order.
        for (size_t i = 0; i < paths.size(); ++i)
            if (!block.empty() && (file == paths[i] || file.rfind(paths[i] + "[", 0) == 0)) texts[i] += block;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("Image:", 0) == 0) flush();
        block += line + "\n";
    }
    // No further "Image:" line follows the last block, so it is filed here.
    flush();
    return texts;
}

std::string Field(const std::string& verbose, const std::string& key)
{
    std::istringstream in(verbose);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        // The key must start the line after its indent and be followed by a colon: "Depth" finds "
        // Depth: 8-bit" and gives "8-bit", but does not match "Channel depth:".
        if (start == std::string::npos || line.compare(start, key.size() + 1, key + ":") != 0) continue;
        std::string value = line.substr(start + key.size() + 1);
        const size_t a = value.find_first_not_of(' ');
        return a == std::string::npos ? std::string() : value.substr(a);
    }
    return {};
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace kbltest

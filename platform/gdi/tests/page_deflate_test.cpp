// A printer job's pages deflate with the page tuning, and every other deflate
// in the program keeps zlib's own parameters.
#include "page_deflate.h"
#include "kv_test_scratch.h"
#include "win/gdi.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using kvgdi::kPageDeflateTuning;
using kvgdi::PageDeflateScope;

// Checks which deflate streams receive the page tuning by comparing compressed output with
// reference streams made directly with zlib. Text as repetitive as a page's is compressed with and
// without the tuning, and the two results must differ before a comparison means anything. One test
// opens and closes PageDeflateScope around plain zlib calls; the other prints a PDF, takes out its
// largest stream, inflates it and compresses it again both ways to see which size matches.
enum class Tuning { ZlibOwn, Page };

// Compresses data in one go. With ZlibOwn it makes no tuning call itself, so if that output
// changes inside a PageDeflateScope, the scope is the cause.
std::string deflated(const std::string& data, int level, Tuning tuning)
{
    z_stream s{};
    EXPECT_EQ(deflateInit(&s, level), Z_OK);
    if (tuning == Tuning::Page) {
        const auto& t = kPageDeflateTuning;
        // deflateTune works on a stream that is already initialised, so it has to follow
        // deflateInit and come before the first deflate call.
        deflateTune(&s, t.goodLength, t.maxLazy, t.niceLength, t.maxChain);
    }
    // deflateBound gives the worst-case size, so a single Z_FINISH call must reach the end of the
    // stream. The string is cut to the real length afterwards.
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Drawing operators as repetitive as a page's: where the tuning shows.
std::string pageLikeText()
{
    std::string t;
    for (int i = 0; i < 3000; ++i)
        t += "/CSp cs 0 0 0." + std::to_string(100 + i % 7) + " scn\n/GSa gs\n" + std::to_string(i % 400) + " " +
             std::to_string(i % 13 * 9) + " m\n" + std::to_string(i % 400 + 12) + " 40 l\nh\nf*\n";
    return t;
}

TEST(PageDeflate, OnlyDefaultLevelStreamsInsideAPageScopeAreTuned)
{
    const std::string text = pageLikeText();
    const std::string own = deflated(text, Z_DEFAULT_COMPRESSION, Tuning::ZlibOwn);
    const std::string tuned = deflated(text, Z_DEFAULT_COMPRESSION, Tuning::Page);
    ASSERT_TRUE(own != tuned) << "the sample must be one the tuning changes";

    EXPECT_TRUE(deflated(text, Z_DEFAULT_COMPRESSION, Tuning::ZlibOwn) == own) << "outside a page";
    {
        const PageDeflateScope page;
        EXPECT_TRUE(deflated(text, Z_DEFAULT_COMPRESSION, Tuning::ZlibOwn) == tuned) << "inside a page";
        // Level 6 is what zlib's default level stands for, so outside a scope both give the same
        // bytes. Inside, the explicit number must still give the untuned ones.
        EXPECT_TRUE(deflated(text, 6, Tuning::ZlibOwn) == own) << "a level asked for by number is left alone";
        {
            // Ends at once. Its destructor must return to the outer page's state and not switch
            // the tuning off.
            const PageDeflateScope nested;
        }
        EXPECT_TRUE(deflated(text, Z_DEFAULT_COMPRESSION, Tuning::ZlibOwn) == tuned) << "after a nested scope";
    }
    EXPECT_TRUE(deflated(text, Z_DEFAULT_COMPRESSION, Tuning::ZlibOwn) == own) << "after the page";
}

std::string fileText(const std::string& path)
{
    // Binary mode keeps the compressed bytes as they are; text mode could translate line ends on
    // some platforms.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest deflated stream of a PDF file: its page content here.
std::string largestStream(const std::string& pdf)
{
    std::string best;
    for (size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
        // The search text also matches the tail of endstream, three characters in, which is not
        // the start of a stream.
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
        const size_t from = at + 7, to = pdf.find("endstream", from);
        if (to == std::string::npos) break;
        std::string data = pdf.substr(from, to - from);
        while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.pop_back();
        if (data.size() > best.size()) best = std::move(data);
    }
    return best;
}

std::string inflated(const std::string& data)
{
    z_stream s{};
    EXPECT_EQ(inflateInit(&s), Z_OK);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[65536];
    int rc = Z_OK;
    // Inflates in 64 KiB pieces until zlib reports something other than Z_OK. Truncated input
    // therefore ends the loop too, and the check after it reports the failure.
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&s);
    return out;
}

TEST(PageDeflate, PrintedPagesAreWrittenWithThePageTuning)
{
    const std::string path = (KvTestScratch() / "kv_page_deflate.pdf").string();
    const KVPRINTERPAGE page{210, 297, 0, 0, 0, 0, 150, 150};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "deflate", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    for (int pageNo = 0; pageNo < 2; ++pageNo) {
        ASSERT_GT(StartPage(dc), 0);
        for (int i = 0; i < 1500; ++i) {
            HBRUSH b = CreateSolidBrush(RGB(i % 5 * 50, 0, 200));
            HGDIOBJ old = SelectObject(dc, b);
            // Thirty rectangles to a row, 40 units apart: i = 31 gives x = 40, y = 30.
            const int x = i % 30 * 40, y = i / 30 * 30;
            Rectangle(dc, x, y, x + 30 + i % 3, y + 20);
            // The brush is taken out of the DC first, so the delete frees it at once.
            SelectObject(dc, old);
            DeleteObject(b);
        }
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    const std::string stream = largestStream(fileText(path));
    // Removed before the checks on its content, so a failure there leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_FALSE(stream.empty());
    const std::string content = inflated(stream);
    ASSERT_GT(content.size(), 50000u);
    // The engine may feed zlib in pieces; the sizes tell the parameters apart.
    const size_t tuned = deflated(content, Z_DEFAULT_COMPRESSION, Tuning::Page).size();
    const size_t own = deflated(content, Z_DEFAULT_COMPRESSION, Tuning::ZlibOwn).size();
    // If both parameter sets gave the same size, the size comparison below could not tell them
    // apart.
    ASSERT_NE(tuned, own);
    EXPECT_NEAR(static_cast<double>(stream.size()), static_cast<double>(tuned), 16.0) << "zlib's own: " << own;
}

} // namespace

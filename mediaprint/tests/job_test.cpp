// The print job on a stepped clock: files loaded one a step, placeholders
// for multimedia files, the final call that prints the last page and the
// stop that asks for exit.
#include "job.h"
#include "print_file.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "kml32c.h"
#include "kv_test_scratch.h"
#include "win/printer.h"
#include "wmf_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <vector>
#include <memory>

using namespace kmeprint;

namespace {

// The folder part of the name must exist before this is called, which is why the test with
// "Holiday Photos" creates it first. The image handle is deleted here, so the caller gets a path
// and nothing to free.
std::string pictureFile(const char* name, int w, int h)
{
    const std::string path = (KvTestScratch() / name).string();
    const short image = KBLCreateImage(w, h, 24);
    // Scan bytes times height covers the whole buffer, including any padding at the ends of the
    // rows.
    std::memset(KBLGetBits(image), 0x80, size_t(KBLGetScanBytes(image)) * h);
    EXPECT_TRUE(KBLSaveImage(image, path.c_str(), KBLGetFormatFileExt(".bmp"), 0, 0, nullptr));
    KBLDeleteImage(image);
    return path;
}

// A short clip or tone made by ffmpeg in the container of the name.
std::string mediaFile(const char* name, const char* streams)
{
    // The path goes through the shell, so the command puts it in single quotes. The option -y
    // overwrites a file left by an earlier run, where ffmpeg would otherwise ask.
    const std::string path = (KvTestScratch() / name).string();
    const std::string command =
        std::string("ffmpeg -loglevel error -y -f lavfi -i ") + streams + " -t 1 '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

constexpr const char* kClip = "testsrc=size=64x48:rate=25";
constexpr const char* kTone = "sine=frequency=440:sample_rate=8000";

// Returns -1 when pdfinfo prints no "Pages:" line, as for a missing or incomplete file, so a
// failed read never looks like a count. The offset 6 is the length of "Pages:", and atoi skips the
// blanks that follow it.
int pdfPageCount(const std::string& pdf)
{
    std::string out;
    if (FILE* p = ::popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    const size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// Joins a real layout, composer and PDF printer DC to a print job whose time comes from a plain
// number. The hooks capture this, so the rig has to stay at the address where it was built.
struct JobRig {
    double clock = 1000;
    int exits = 0, folderBroadcasts = 0;
    // The layout is reference counted, so the deleter releases it instead of deleting it. It is
    // declared before the composer and therefore destroyed after it, because the composer is given
    // its bare pointer.
    std::unique_ptr<ITemplateFile, void (*)(ITemplateFile*)> layout{nullptr, [](ITemplateFile* t) {
                                                                        if (t) t->Release();
                                                                    }};
    std::unique_ptr<Composer> composer;
    std::unique_ptr<PrintJob> job;
    HDC dc = nullptr;
    std::string pdf;

    explicit JobRig(const char* name, INT sizeIndex = 0)
    {
        pdf = (KvTestScratch() / name).string();
        // The page is 210 by 297, which is A4 in millimetres.
        const KVPRINTERPAGE page{210, 297, 0, 0, 0, 0, 100, 100};
        dc = kvGdiCreatePdfPrinterDC(pdf.c_str(), &page);
        layout.reset(CreateLayoutTemplate());
        EXPECT_GE(layout->Open((std::string(KV_BIN_DIR) + "/kmeprint.kpl").c_str(), 0x40000001, 0, 0, nullptr), 0);
        CompositionHooks hooks;
        hooks.string = [](UINT id) { return std::string(id == IDS_STATUS_PAGES ? "page %d/%d" : "%s"); };
        composer = std::make_unique<Composer>(layout.get(), hooks);
        // The layout number has to be set first, since CountCells takes it to fill in the rows and
        // columns. Size index 3 gives one cell to the page, as the drawing test expects.
        composer->state.layout = LayoutNumber(sizeIndex, FALSE, FALSE);
        composer->CountCells(composer->state.layout, &composer->state.rows, &composer->state.columns);
        composer->printerDC = dc;
        JobHooks j;
        // The job reads its time here, so a test lets time pass by adding to clock and never has
        // to sleep.
        j.now = [this] { return clock; };
        j.postExit = [this] { ++exits; };
        j.broadcastShowFolder = [this] { ++folderBroadcasts; };
        job = std::make_unique<PrintJob>(j);
        job->composer = composer.get();
        // The widths 10, 11 and 12 identify the placeholders: the width of a loaded picture tells
        // which of the three it was copied from.
        for (int i = 0; i < 3; ++i) job->placeholders[i] = KBLCreateImage(10 + i, 10, 24);
    }
    // The placeholder handles are read out of the job, so they are deleted before the job is
    // reset. The DC goes after the job that prints on it.
    ~JobRig()
    {
        for (short p : job->placeholders) KBLDeleteImage(p);
        job.reset();
        if (dc) ::DeleteDC(dc);
    }
    // Ends the print job on the DC through the layout's document interface. QueryInterface hands
    // out a reference of its own, which is released here. Tests call this before they count pages,
    // as the PDF is read by another program.
    void endPrinting()
    {
        ITemplateDocument* doc = nullptr;
        layout->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&doc));
        doc->EndPrintJob(dc);
        doc->Release();
    }
};

} // namespace

TEST(Job, OneFileIsPlacedPrintedAndStopped)
{
    JobRig rig("one.pdf");
    // The list ends at its first empty name: of the three entries one is kept, and "ignored.bmp"
    // is dropped together with the empty one.
    rig.job->job.pictures = PrintJob::NamesUpToEmpty({pictureFile("Only.BMP", 40, 30), "", "ignored.bmp"});
    ASSERT_EQ(rig.job->job.pictures.size(), 1u);
    rig.job->StartJob();
    EXPECT_TRUE(rig.job->job.active);
    EXPECT_EQ(AppState().fileNameText, "Only.BMP");
    EXPECT_EQ(rig.job->record.name, "Only.BMP") << "the name printed under the picture, as it is spelt";
    EXPECT_EQ(rig.composer->state.column, 1); // placed at the start
    EXPECT_EQ(AppState().pageCount, 1);
    // Due at once: the final call prints the page.
    rig.job->StepCheck();
    EXPECT_EQ(rig.composer->state.pageNumber, 2);
    EXPECT_TRUE(rig.job->job.active);
    // Not before a second has passed; then the job stops and asks for exit.
    rig.clock += 0.5;
    rig.job->StepCheck();
    EXPECT_TRUE(rig.job->job.active);
    // 0.5 and 0.6 make 1.1 seconds since the final call, just past the wait of one second.
    rig.clock += 0.6;
    rig.job->StepCheck();
    EXPECT_FALSE(rig.job->job.active);
    EXPECT_EQ(rig.exits, 1);
    rig.endPrinting();
    EXPECT_EQ(pdfPageCount(rig.pdf), 1);
}

TEST(Job, MultimediaFilesGetTheirPlaceholdersAndInformation)
{
    JobRig rig("media.pdf");
    // The length 14 is given because the header contains null bytes; built from the bare literal,
    // the string would end after "MThd". The temporary stream closes at the end of the statement,
    // so the file is complete before it is loaded.
    std::ofstream(KvTestScratch() / "tune.mid", std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    // Named as another kind: the content decides.
    const std::string disguised = (KvTestScratch() / "clip-as.wav").string();
    std::filesystem::copy_file(mediaFile("source.avi", kClip), disguised,
                               std::filesystem::copy_options::overwrite_existing);
    // The expected width names the placeholder by its index plus 10: 12 is placeholders[2], 10 is
    // placeholders[0] and 11 is placeholders[1]. The disguised clip must give the same row as
    // clip.avi although its name ends in .wav.
    struct {
        std::string path;
        INT kind, placeholderWidth;
        const char* format;
    } cases[] = {
        {mediaFile("clip.avi", kClip), 3, 12, "AVI - Audio Video Interleave"},
        {disguised, 3, 12, "AVI - Audio Video Interleave"},
        {mediaFile("song.wav", kTone), 4, 10, "WAV - Wave sound"},
        {(KvTestScratch() / "tune.mid").string(), 4, 11, "MIDI - Musical instrument sequence"},
        {mediaFile("film.mp4", kClip), 4, 11, "MP4 - MPEG-4 and QuickTime video"},
        {mediaFile("song.mp3", kTone), 4, 11, "MP3 - MPEG audio layer 3"},
    };
    for (const auto& c : cases) {
        rig.job->LoadJobFile(c.path, TRUE);
        EXPECT_EQ(rig.job->record.kind, c.kind) << c.path;
        ASSERT_NE(rig.job->record.picture, 0) << c.path;
        EXPECT_NE(rig.job->record.picture, rig.job->placeholders[0]); // a copy
        EXPECT_EQ(KBLWidth(rig.job->record.picture), c.placeholderWidth) << c.path;
        EXPECT_EQ(rig.job->record.fileSize, INT(std::filesystem::file_size(c.path))) << c.path;
        EXPECT_EQ(rig.job->record.formatName, c.format) << c.path;
        // The picture is a copy that the test deletes itself, so the placeholder stays usable for
        // the next row. The job's preloaded entry is cleared before another file is loaded.
        KBLDeleteImage(rig.job->record.picture);
        rig.job->job.preloaded = 0;
    }
}

TEST(Job, NamesAndFoldersArePrintedAsTheyAreSpelt)
{
    JobRig rig("case.pdf");
    std::filesystem::create_directories(KvTestScratch() / "Holiday Photos");
    // Two files that differ only in case are two files, told apart on paper.
    for (const char* name : {"Holiday Photos/Aqua.BMP", "Holiday Photos/aqua.bmp"}) {
        const std::string path = pictureFile(name, 20, 10);
        rig.job->LoadJobFile(path, TRUE);
        // The comparison is exact, so a name folded to one case would fail in one of the two
        // rounds.
        EXPECT_EQ(rig.job->record.name, std::filesystem::path(name).filename().string());
        EXPECT_NE(rig.job->record.folder.find("Holiday Photos"), std::string::npos) << rig.job->record.folder;
        KBLDeleteImage(rig.job->record.picture);
        rig.job->job.preloaded = 0;
    }
}

// A 40 x 30 PNG, its left half black and its right half white, recording
// the Exif orientation in an eXIf chunk after its header, as a camera does.
std::string turnedPhoto(const char* name, int orientation)
{
    const std::string path = (KvTestScratch() / name).string();
    const short image = KBLCreateImage(40, 30, 24);
    // A row holds 40 pixels of 3 bytes, 120 in all: the first 60 bytes are the 20 black pixels,
    // the other 60 the 20 white ones. The rows are alike, so their order in memory does not matter
    // here.
    for (int y = 0; y < 30; ++y) {
        BYTE* row = KBLGetBits(image) + std::size_t(y) * KBLGetScanBytes(image);
        std::memset(row, 0, 60);
        std::memset(row + 60, 0xFF, 60);
    }
    EXPECT_TRUE(KBLSaveImage(image, path.c_str(), KBLGetFormatFileExt(".png"), 0, 0, nullptr));
    KBLDeleteImage(image);
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The explicit length 22 keeps the embedded nulls. With the orientation byte and seven zeros
    // the string grows to 30 bytes: 4 for the chunk type and 26 of chunk data.
    std::string chunk("eXIfII*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 22);
    chunk += char(orientation), chunk += std::string(7, '\0');
    // A PNG chunk ends with a CRC-32 over its type and data, without the length field. It starts
    // from all ones, works bit by bit with the reflected polynomial and is inverted at the end. A
    // reader may reject the chunk if it does not match.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : chunk) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc = ~crc;
    // The length field counts the data alone: 30 - 4 = 26.
    const uint32_t length = uint32_t(chunk.size() - 4);
    // PNG stores its numbers with the highest byte first, so the bytes are taken out by shifts,
    // whatever the byte order of the machine.
    const std::string be[2] = {
        {char(length >> 24), char(length >> 16), char(length >> 8), char(length)},
        {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)},
    };
    // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, CRC 4), so
    // the new chunk goes in at offset 33, directly behind the header.
    data.insert(8 + 25, be[0] + chunk + be[1]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path;
}

TEST(Job, APhotographTakenWithTheCameraTurnedIsPrintedUprightAtItsUprightSize)
{
    JobRig rig("turned.pdf");
    // Orientations 6 and 8 are quarter turns, so the stored 40 x 30 becomes 30 x 40; 3 is a half
    // turn, which keeps the size and moves the black half to the right.
    struct {
        int orientation;
        INT width, height; // of the picture printed and its caption
        bool topDark, leftDark;
    } cases[] = {
        {1, 40, 30, true, true},
        {3, 40, 30, true, false},
        {6, 30, 40, true, true},  // the stored left edge is the top
        {8, 30, 40, false, true}, // the stored right edge is the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string name = "turned" + std::to_string(c.orientation) + ".png";
        rig.job->LoadJobFile(turnedPhoto(name.c_str(), c.orientation), TRUE);
        const short picture = rig.job->record.picture;
        ASSERT_GT(picture, 0);
        EXPECT_EQ(KBLWidth(picture), c.width);
        EXPECT_EQ(KBLHeight(picture), c.height);
        EXPECT_EQ(rig.job->record.width, c.width);
        EXPECT_EQ(rig.job->record.height, c.height);
        // Rows bottom-up: the top row is the last; its first pixel and its
        // middle one stand for the top-left and the top-right quarters.
        const BYTE* top = KBLGetBits(picture) + std::size_t(KBLHeight(picture) - 1) * KBLGetScanBytes(picture);
        const BYTE* bottomLeft = KBLGetBits(picture);
        // Without a quarter turn the halves lie side by side, and the first pixel of the top row
        // tells left from right. After a quarter turn they lie one above the other, so the
        // bottom-left pixel must be the opposite of the top-left one. The flag that does not apply
        // to a row of the table is not checked.
        if (c.orientation == 1 || c.orientation == 3) {
            EXPECT_EQ(top[0] == 0, c.leftDark);
        } else {
            EXPECT_EQ(top[0] == 0, c.topDark);
            EXPECT_EQ(bottomLeft[0] == 0, !c.topDark);
        }
        KBLDeleteImage(picture);
        rig.job->job.preloaded = 0;
    }
}

TEST(Job, AFileWithoutInformationCarriesNoneOfThePreviousFiles)
{
    JobRig rig("noinfo.pdf");
    rig.job->LoadJobFile(pictureFile("photo.bmp", 40, 30), TRUE);
    // These two checks make sure there is something to carry over; without them the zeros expected
    // below would prove nothing.
    ASSERT_EQ(rig.job->record.width, 40);
    ASSERT_GT(rig.job->record.fileSize, 0);
    KBLDeleteImage(rig.job->record.picture);
    // Garbage under a multimedia name is no multimedia file; neither library
    // reads it, so only the shell's icon stands for it.
    const std::string garbage = (KvTestScratch() / "broken.avi").string();
    std::ofstream(garbage, std::ios::binary) << std::string(4000, '\x5a');
    rig.job->LoadJobFile(garbage, TRUE);
    EXPECT_EQ(rig.job->record.kind, 1);
    EXPECT_EQ(rig.job->record.width, 0);
    EXPECT_EQ(rig.job->record.fileSize, 0);
    EXPECT_TRUE(rig.job->record.formatName.empty());
    // The picture may be 0 here, because the test does not require an icon to be found.
    if (rig.job->record.picture) KBLDeleteImage(rig.job->record.picture);
    rig.job->job.preloaded = 0;
}

TEST(Job, AnUnreadableFileLeavesItsCellFreeAndTheNextStepComesAtOnce)
{
    JobRig rig("unreadable.pdf");
    const std::string missing = (KvTestScratch() / "gone.png").string();
    // The missing file stands between two good ones, so the test sees both the cell it leaves free
    // and the file that takes that cell.
    rig.job->job.pictures = {pictureFile("first.bmp", 20, 20), missing, pictureFile("third.bmp", 20, 20)};
    rig.job->StartJob();
    rig.job->StepCheck(); // the missing file
    EXPECT_EQ(rig.job->record.picture, 0);
    EXPECT_EQ(rig.composer->state.column, 1); // its cell stays free
    // The clock is not moved in this test. A next step that already lies in the past is what lets
    // the following StepCheck act at once.
    EXPECT_LT(rig.job->job.nextStep, rig.clock);
    rig.job->StepCheck(); // at once: the third file takes the free cell
    EXPECT_EQ(rig.composer->state.column, 2);
    EXPECT_EQ(AppState().fileNameText, "third.bmp");
    // The job is stopped by hand before its final call, and the request for exit still comes,
    // once.
    rig.job->StopJob(FALSE);
    EXPECT_EQ(rig.exits, 1);
}

TEST(Job, ADrawingIsPlacedAsItsPictureDrawnOnWhite)
{
    // Size index 3 gives a page of one cell, so a single drawing fills it and the row moves on to
    // 1.
    JobRig rig("drawing.pdf", 3);
    kvl_test::WmfDrawing drawing;
    drawing.shapes.push_back({kvl_test::Shape::Rectangle, 0, 0, 2540, 1270, 0x0000FF});
    const std::string path = (KvTestScratch() / "plan.wmf").string();
    ASSERT_TRUE(kvl_test::WriteWmf(path, drawing));
    rig.job->job.pictures = {path};
    rig.job->StartJob();
    EXPECT_EQ(rig.job->record.kind, 2);
    EXPECT_EQ(rig.job->job.preloadedKind, 2);
    EXPECT_FALSE(rig.job->record.formatName.empty());
    EXPECT_EQ(rig.job->record.bitsPerPixel, 0);
    EXPECT_EQ(rig.composer->state.row, 1); // placed: the one cell of the page is taken
    // This step makes the final call that prints the page; the 1.5 seconds added next are more
    // than the one-second wait before the job stops.
    rig.job->StepCheck();
    rig.clock += 1.5;
    rig.job->StepCheck();
    EXPECT_FALSE(rig.job->job.active);
    rig.endPrinting();
    // The page count has to be 1 before going on: the picture is read below from the file that
    // pdftoppm numbers "-1".
    ASSERT_EQ(pdfPageCount(rig.pdf), 1);
    // The drawing's blue lies on the page.
    const std::string prefix = (KvTestScratch() / "drawing").string();
    // At 20 dots an inch an A4 page comes to about 165 x 234 pixels, enough to measure an area and
    // quick to read.
    std::string cmd = "pdftoppm -r 20 '" + rig.pdf + "' '" + prefix + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream ppm(prefix + "-1.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    ppm >> magic >> width >> height >> maxValue;
    // One whitespace byte separates the PPM header from the pixels, and the extraction above
    // leaves it unread. Without this the colour bytes would be shifted by one.
    ppm.get();
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    ppm.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    size_t blue = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (pixels[i] < 60 && pixels[i + 1] < 60 && pixels[i + 2] > 200) ++blue;
    // Asks for blue on more than a tenth of the page, so a thin outline or a few stray pixels
    // would not pass.
    EXPECT_GT(blue, size_t(width) * height / 10);
}

TEST(PrintFile, TheProgramsNameInTheFolderLastUsed)
{
    // An empty folder gives the bare name, and a folder that already ends in a slash gets no
    // second one, which also covers the root.
    struct {
        const char* folder;
        const char* proposal;
    } cases[] = {
        {"", "contact sheets.pdf"},
        {"/home/p/Sheets", "/home/p/Sheets/contact sheets.pdf"},
        {"/home/p/Sheets/", "/home/p/Sheets/contact sheets.pdf"},
        {"/", "/contact sheets.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintFileProposal(c.folder, "contact sheets.pdf"), c.proposal) << c.folder;
    // The reverse direction: the root keeps its slash and a bare name gives an empty folder. Both
    // results can be handed back to PrintFileProposal, as the table above shows.
    EXPECT_EQ(PrintFileFolder("/home/p/Sheets/summer.pdf"), "/home/p/Sheets");
    EXPECT_EQ(PrintFileFolder("/summer.pdf"), "/");
    EXPECT_EQ(PrintFileFolder("summer.pdf"), "");
    EXPECT_EQ(PrintFileFolder(""), "");
}

// The clipboard copy as another program on the X display sees it (xclip
// under a virtual X server, Qt on xcb): the types it lists, the bitmap read
// as PNG and measured by ImageMagick, the metafiles read by their own
// converters, the drawing block byte for byte; and a PNG that another
// program placed reads here as a bitmap of its size. Without a display, or
// without xclip, the tests are skipped; CTest runs them under xvfb-run.
#include <gtest/gtest.h>

#include "kmf/guids.h"
#include "fake_filter.h"
#include "fake_working_filter.h"
#include "kmf/exchange/data_object.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_records.h"
#include "lend_class.h"
#include "stream_test_util.h"
#include "place_records.h"
#include "selection_fixture.h"
#include "win/gdi.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/ole.h"
#include "win/user.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace stream_test;

namespace {

KV_GUID(CLSID_TestX11Writer, 0x5A0E3C51, 0x1B7D, 0x4C2E, 0x9A, 0x40, 0x61, 0x72, 0x83, 0x94, 0xA5, 0xB6);

bool HaveX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
}

// Runs a program while this process goes on answering the X server (it owns
// the clipboard being read); its standard output, or nothing after ten
// seconds.
QByteArray RunProgram(const QString& program, const QStringList& arguments, bool* finished = nullptr)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    const bool done = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (!done && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (finished) *finished = done;
    return process.readAllStandardOutput();
}

QByteArray ReadAs(const char* mime, bool* finished = nullptr)
{
    return RunProgram(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                       QString::fromLatin1(mime), QStringLiteral("-o")},
                      finished);
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

void WriteAll(const std::string& path, const QByteArray& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
}

Bytes SolidFill(LONG id, COLORREF colour)
{
    const UINT size = stylePackSolidFill(nullptr, 0, colour, STYLEREC_FILL, FALSE);
    Bytes r(size);
    stylePackSolidFill(r.data(), size, colour, STYLEREC_FILL, FALSE);
    r.head()->nRecordId = id;
    return r;
}

class X11Clipboard : public transfer_test::SelectionFixture {
protected:
    void SetUp() override
    {
        if (!HaveX11()) GTEST_SKIP() << "no X display with xclip";
        SelectionFixture::SetUp();
        if (HasFatalFailure()) return;
        drawing = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
        script.dataFormat = drawing;
        ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_TestX11Writer, &factory));
        FakeFilterInfo* writer = filters.Add(FakeFilterInfo::Make("X11 writer", KMF_FILTER_WRITE_DATA));
        writer->clsid = CLSID_TestX11Writer;
        ASSERT_EQ(ieRegisterFilter(writer, nullptr), S_OK);
        char pattern[] = "/tmp/x11_clipboard_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        if (!HaveX11()) return;
        OleSetClipboard(nullptr);
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_TestX11Writer);
        TransferFixture::TearDown();
        Shell("rm -rf '" + folder + "'");
    }
    void Place(const std::vector<Bytes>& records) { transfer_test::PlaceRecords(transfer, records); }
    std::string Path(const char* name) const { return folder + "/" + name; }

    CLIPFORMAT drawing = 0;
    FakeFilterScript script;
    FakeFilterFactory factory{&script};
    FilterListGuard filters;
    std::string folder;
};

TEST_F(X11Clipboard, AnotherProgramReadsEveryFormatOfACopy)
{
    Place({SolidFill(500, RGB(200, 30, 30)), RectRecord(0, 0, 25400, 12700, {{500, STYLEKIND_FILL}}),
           EllipseRecord(25400, 25400, {{500, STYLEKIND_FILL}})});
    const tagMorClipboardOptions all{36, 1, 0, 1, 1, 0, 1, 96, 1};
    ASSERT_EQ(transfer->CopyToClipboard(&all), S_OK);

    bool done = false;
    const QByteArray targets = ReadAs("TARGETS", &done);
    ASSERT_TRUE(done) << targets.constData();
    for (const char* type : {"image/png", "image/bmp", "image/x-wmf", "image/x-emf", "application/x-kavren-drawing"})
        EXPECT_TRUE(targets.contains(type)) << type << " in " << targets.constData();

    // The bitmap, as PNG, has the size the clipboard's CF_DIB states.
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC etc{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal));
    const LONG width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    // The drawing block, byte for byte.
    FORMATETC blockEtc{drawing, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(data->GetData(&blockEtc, &medium), S_OK);
    const QByteArray block(static_cast<const char*>(GlobalLock(medium.hGlobal)),
                           static_cast<qsizetype>(GlobalSize(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    data->Release();
    EXPECT_GE(width, 96);
    EXPECT_LE(width, 98);

    const QByteArray png = ReadAs("image/png", &done);
    ASSERT_TRUE(done);
    WriteAll(Path("copy.png"), png);
    EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("copy.png") + "'"),
              "PNG " + std::to_string(width) + " " + std::to_string(height));

    // The metafile picture is a placeable metafile that wmf2svg reads; the
    // enhanced metafile one that emf2svg-conv reads.
    const QByteArray wmf = ReadAs("image/x-wmf", &done);
    ASSERT_TRUE(done);
    ASSERT_GT(wmf.size(), 22 + 18);
    EXPECT_EQ(static_cast<unsigned char>(wmf[0]), 0xD7);
    WriteAll(Path("copy.wmf"), wmf);
    EXPECT_EQ(std::system(("wmf2svg -o '" + Path("copy.svg") + "' '" + Path("copy.wmf") + "' >/dev/null 2>&1").c_str()),
              0);
    EXPECT_NE(Shell("cat '" + Path("copy.svg") + "'").find("<svg"), std::string::npos);
    const QByteArray emf = ReadAs("image/x-emf", &done);
    ASSERT_TRUE(done);
    WriteAll(Path("copy.emf"), emf);
    EXPECT_EQ(
        std::system(
            ("emf2svg-conv -i '" + Path("copy.emf") + "' -o '" + Path("copy2.svg") + "' >/dev/null 2>&1").c_str()),
        0);
    EXPECT_NE(Shell("cat '" + Path("copy2.svg") + "'").find("<svg"), std::string::npos);

    const QByteArray other = ReadAs("application/x-kavren-drawing", &done);
    ASSERT_TRUE(done);
    EXPECT_EQ(other, block);
}

TEST_F(X11Clipboard, APngPlacedByAnotherProgramReadsAsABitmapOfItsSize)
{
    QImage image(37, 23, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    ASSERT_TRUE(image.save(QString::fromStdString(Path("other.png")), "PNG"));
    bool done = false;
    RunProgram(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                QStringLiteral("image/png"), QStringLiteral("-i"), QString::fromStdString(Path("other.png"))},
               &done);
    ASSERT_TRUE(done);
    // The X server tells this process that it lost the clipboard by an
    // event: until Qt has seen it, the clipboard still reads as its own.
    FORMATETC etc{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    IDataObject* data = nullptr;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(OleGetClipboard(&data), S_OK);
        if (data->QueryGetData(&etc) == S_OK || waited.elapsed() > 5000) break;
        data->Release();
        data = nullptr;
    }
    EXPECT_EQ(data->QueryGetData(&etc), S_OK);
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal));
    EXPECT_EQ(header->biWidth, 37);
    EXPECT_EQ(header->biHeight < 0 ? -header->biHeight : header->biHeight, 23);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    // No drawing of ours is there to paste.
    etc.cfFormat = drawing;
    EXPECT_NE(data->QueryGetData(&etc), S_OK);
    data->Release();
}

} // namespace

// Qt on the X display when there is one (CTest runs the program under
// xvfb-run), else offscreen, where the tests skip.
int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

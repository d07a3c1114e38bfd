// A metafile that another program on the X display put on the clipboard
// (xclip under a virtual X server, Qt on xcb) pastes through the real core
// and the metafile filter as one group of its shapes; bytes under a
// metafile's type that are none paste nothing. Without a display, or without
// xclip, the test is skipped; CTest runs it under xvfb-run.
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/document.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/ole.h"
#include "win/user.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

bool HaveX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
}

// xclip placing a file under a type, while this process goes on answering
// the X server; false when it did not finish within ten seconds.
bool PlaceWithXclip(const char* mime, const std::string& path)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xclip"),
                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                   QString::fromLatin1(mime), QStringLiteral("-i"), QString::fromStdString(path)});
    loop.exec();
    const bool done = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    return done;
}

// The clipboard as a data object once it offers format: the X server tells
// this process that another program took the clipboard by an event.
IDataObject* ClipboardOffering(CLIPFORMAT format, DWORD tymed)
{
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, tymed};
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        IDataObject* data = nullptr;
        if (OleGetClipboard(&data) != S_OK) return nullptr;
        if (data->QueryGetData(&etc) == S_OK || waited.elapsed() > 5000) return data;
        data->Release();
    }
}

std::string EnhancedShapes()
{
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 10, 10, 200, 100);
    Ellipse(dc, 300, 150, 500, 250);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::string bits(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), reinterpret_cast<BYTE*>(bits.data()));
    DeleteEnhMetaFile(emf);
    return bits;
}

// A placeable file of 2 by 1 inches whose window a rectangle fills, an
// ellipse inside it.
std::string PlaceableShapes()
{
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 2000, 1000, nullptr);
    Rectangle(dc, 0, 0, 2000, 1000);
    Ellipse(dc, 500, 250, 1500, 750);
    HMETAFILE wmf = CloseMetaFile(dc);
    std::string bits(GetMetaFileBitsEx(wmf, 0, nullptr), '\0');
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(wmf);
    std::string head;
    uint16_t sum = 0;
    for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 2000, 1000, 1000, 0, 0}) {
        head += static_cast<char>(v & 0xFF);
        head += static_cast<char>((v >> 8) & 0xFF);
        sum ^= static_cast<uint16_t>(v);
    }
    head += static_cast<char>(sum & 0xFF);
    head += static_cast<char>(sum >> 8);
    return head + bits;
}

TEST(X11MetafilePaste, AnotherProgramsMetafilePastesAsOneGroupOfItsShapes)
{
    if (!HaveX11()) GTEST_SKIP() << "no X display with xclip";
    char pattern[] = "/tmp/iepack_x11_paste.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;

    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    ASSERT_NE(service, nullptr);
    HDC ref = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    const double umX = GetDeviceCaps(ref, HORZSIZE) * 1000.0 / GetDeviceCaps(ref, HORZRES);
    const double umY = GetDeviceCaps(ref, VERTSIZE) * 1000.0 / GetDeviceCaps(ref, VERTRES);
    DeleteEnhMetaFile(CloseEnhMetaFile(ref));

    struct Case {
        const char* mime;
        std::string bytes;
        CLIPFORMAT format;
        DWORD tymed;
        bool pastes;
        double width, height; // micrometres
    };
    const Case cases[] = {
        {"image/x-emf", EnhancedShapes(), CF_ENHMETAFILE, TYMED_ENHMF, true, 490 * umX, 240 * umY},
        {"image/x-wmf", PlaceableShapes(), CF_METAFILEPICT, TYMED_MFPICT, true, 50800, 25400},
        {"image/x-emf", std::string(200, 'x'), CF_ENHMETAFILE, TYMED_ENHMF, false, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + (c.pastes ? "" : ", not a metafile"));
        const std::string path = folder + "/other" + std::to_string(n++);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(PlaceWithXclip(c.mime, path));
        IDataObject* data = ClipboardOffering(c.format, c.tymed);
        ASSERT_NE(data, nullptr);

        IUnknown* made = nullptr;
        ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
        IMorDocument* document = nullptr;
        ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
        made->Release();
        IMorDataTransfer* transfer = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);

        const HRESULT pasted = transfer->Paste(nullptr, data, nullptr, nullptr, nullptr);
        data->Release();
        tagMORDOCSTATISTICS statistics{};
        statistics.cbSize = sizeof statistics;
        ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
        if (c.pastes) {
            EXPECT_EQ(pasted, S_OK);
            EXPECT_EQ(statistics.nObjects[OBJTYPE_GROUP], 1u);
            EXPECT_EQ(statistics.nObjects[OBJTYPE_RECTANGLE], 1u);
            EXPECT_EQ(statistics.nObjects[OBJTYPE_ELLIPSE], 1u);
            RECT bounds{};
            ASSERT_EQ(document->GetPageObjectsBounds(1, 0, nullptr, &bounds, nullptr), S_OK);
            EXPECT_NEAR(bounds.right - bounds.left, c.width, c.width * 0.03);
            EXPECT_NEAR(bounds.bottom - bounds.top, c.height, c.height * 0.03);
        } else {
            EXPECT_TRUE(FAILED(pasted));
            for (DWORD count : statistics.nObjects) EXPECT_EQ(count, 0u);
        }
        EXPECT_EQ(statistics.nObjects[OBJTYPE_BITMAP], 0u);
        transfer->Release();
        document->Release();
    }
    // Taking the clipboard back ends the last xclip.
    QGuiApplication::clipboard()->setText(QStringLiteral("done"));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace

// Qt on the X display when there is one (CTest runs the program under
// xvfb-run), else offscreen, where the test skips.
int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

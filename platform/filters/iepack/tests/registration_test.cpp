// iepack's filters reach the core's filter list at start-up, as the native
// filter does, through the capabilities add-in, in a program that runs the
// real core library; and a PNG that another program put on the desktop's
// clipboard pastes through the raster filter as one bitmap object.
#include "iepack/filters.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/notification.h"
#include "kmf/records/document.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/module.h"
#include "win/ole.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

IMorNotificationService* Service()
{
    return static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
}

std::vector<std::string> FilterNames(IMorNotificationService* service)
{
    std::vector<std::string> names;
    IEnumMorFilterObject* list = nullptr;
    if (FAILED(service->EnumerateFilters(0, nullptr, &list)) || !list) return names;
    IMorFilterInfo* info = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &info, &fetched) == S_OK && fetched == 1) {
        names.emplace_back(info->GetName() ? info->GetName() : "");
        info->Release();
    }
    list->Release();
    return names;
}

TEST(PackFilterRegistration, EachStartUpRegistersBothFiltersOnce)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        EXPECT_NE(GetModuleHandleA("iepack.dll"), nullptr);
        IMorNotificationService* service = Service();
        ASSERT_NE(service, nullptr);
        const std::vector<std::string> names = FilterNames(service);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kRasterFilterName)), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("Windows Metafile")), 1);
        // The native filter stays first for the suite's own data.
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("KMF40")), 1);
        service->Release();
        EXPECT_EQ(KmfDone(0), 0);
    }
}

TEST(PackFilterRegistration, PastingAnotherProgramsPngMakesABitmapObject)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    IMorNotificationService* service = Service();
    ASSERT_NE(service, nullptr);
    IUnknown* made = nullptr;
    ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
    IMorDocument* document = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
    made->Release();
    IMorDataTransfer* transfer = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);

    // The desktop's clipboard holds a PNG alone, as an image program leaves it.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 60));
    picture.setDotsPerMeterX(3780); // 96 dpi
    picture.setDotsPerMeterY(3780);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);

    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    EXPECT_EQ(transfer->CanPaste(data), S_OK);
    ASSERT_EQ(transfer->Paste(nullptr, data, nullptr, nullptr, nullptr), S_OK);
    data->Release();

    tagMORDOCSTATISTICS statistics{};
    statistics.cbSize = sizeof statistics;
    ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
    EXPECT_EQ(statistics.nObjects[OBJTYPE_BITMAP], 1u);
    // 40 x 20 pixels at 96 dpi: 10583 x 5292 micrometres.
    RECT bounds{};
    ASSERT_EQ(document->GetPageObjectsBounds(1, 0, nullptr, &bounds, nullptr), S_OK);
    EXPECT_NEAR(bounds.right - bounds.left, 10583, 30);
    EXPECT_NEAR(bounds.bottom - bounds.top, 5292, 30);

    // Text alone is nothing these filters read.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    EXPECT_EQ(transfer->CanPaste(data), S_FALSE);
    EXPECT_TRUE(FAILED(transfer->Paste(nullptr, data, nullptr, nullptr, nullptr)));
    data->Release();
    ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
    EXPECT_EQ(statistics.nObjects[OBJTYPE_BITMAP], 1u);

    QGuiApplication::clipboard()->clear();
    transfer->Release();
    document->Release();
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
}

} // namespace

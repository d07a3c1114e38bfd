// The native filter reaches the core's filter list at start-up, through the
// capabilities add-in, in a program that runs the real core library: once
// per start-up, known as the native filter, and a drawing saved through a
// document's data transfer opens again through the notification service.
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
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

TEST(NativeFilterRegistration, EachStartUpRegistersItOnce)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        EXPECT_NE(GetModuleHandleA("iekmf40.dll"), nullptr);
        IMorNotificationService* service = Service();
        ASSERT_NE(service, nullptr);
        CLSID native{};
        EXPECT_EQ(service->LookupFilter(&native, nullptr), S_OK);
        EXPECT_EQ(native, CLSID_NativeFilter);
        const std::vector<std::string> names = FilterNames(service);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("KMF40")), 1);
        service->Release();
        EXPECT_EQ(KmfDone(0), 0);
    }
}

TEST(NativeFilterRegistration, ASavedDrawingOpensThroughTheService)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    IMorNotificationService* service = Service();
    ASSERT_NE(service, nullptr);
    char folder[] = "/tmp/kmf_registration.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/three.kmf";

    IUnknown* made = nullptr;
    ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
    IMorDocument* document = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
    made->Release();
    ASSERT_EQ(document->AddPage(1), S_OK);
    ASSERT_EQ(document->AddPage(2), S_OK);
    const int pages = document->GetPageCount();
    IMorDataTransfer* transfer = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
    ASSERT_EQ(transfer->Save(path.c_str(), TRUE, nullptr, nullptr, 0), S_OK);
    transfer->Release();
    document->Release();

    IUnknown* opened = nullptr;
    ASSERT_EQ(service->OpenDocument(0, path.c_str(), &opened, 0, 0, 0, 0, 0), S_OK);
    IMorDocument* again = nullptr;
    ASSERT_EQ(opened->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&again)), S_OK);
    opened->Release();
    EXPECT_EQ(again->GetPageCount(), pages);
    again->Release();

    std::remove(path.c_str());
    ::rmdir(folder);
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
}

} // namespace

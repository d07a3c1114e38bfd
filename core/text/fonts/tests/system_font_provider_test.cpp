// The system font provider over the pinned fonts: one entry per family,
// styles against fc-list, font styles and LOGFONTs it makes, and the list
// made again when WM_FONTCHANGE reaches its window.
#include "fonts_env.h"
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "kmf/interfaces/initialize.h"
#include "win/com.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using fonts_test::Lines;

// A provider of the test's own: the stock service's provider steps aside
// (one watch window to a process) and comes back afterwards.
class SystemFontProvider : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs, which is why m_provider
    // starts as null and is checked there.
    void SetUp() override
    {
        m_stock = fonts_test::StockFontService();
        ASSERT_NE(m_stock, nullptr);
        ASSERT_EQ(m_stock->RemoveProvider(CLSID_CSystemFontProvider), S_OK);
        ASSERT_EQ(KmfCreateInstance(CLSID_CSystemFontProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFontProvider,
                                    reinterpret_cast<void**>(&m_provider)),
                  S_OK);
    }
    void TearDown() override
    {
        // The provider goes before the window lookup and before the stock service gets its own
        // back. A watch window still found after this release means that the provider outlived it,
        // for example through a reference that a test kept.
        if (m_provider) m_provider->Release();
        EXPECT_EQ(FindWindowA(KMF_FONT_WATCH_WINDOW_CLASS, nullptr), nullptr);
        EXPECT_EQ(m_stock->AddProvider(CLSID_CSystemFontProvider), S_OK);
        EXPECT_GT(m_stock->GetFontCount(), 0);
        m_stock->Release();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_provider->GetFontCount(); ++i) {
            const char* name = nullptr;
            EXPECT_EQ(m_provider->GetFontName(i, &name), S_OK);
            names.emplace_back(name ? name : "");
        }
        return names;
    }
    // gtest's ASSERT macros can't be used in a function that returns a value, so a miss is
    // recorded as a failure and the test goes on with the index it got.
    int Index(const char* face)
    {
        int index = -1;
        EXPECT_EQ(m_provider->FindFont(face, &index), S_OK) << face;
        return index;
    }
    IMorFontService* m_stock = nullptr;
    IMorFontProvider* m_provider = nullptr;
};

TEST_F(SystemFontProvider, OneEntryPerFamily)
{
    const std::vector<std::string> names = Names();
    // Each family once, whatever the number of its character sets.
    std::set<std::string> folded;
    // Each name is copied because it is lowered for the comparison, while names must keep its
    // spelling for the exact searches below. Arial and ARIAL count as one family, so the second
    // insert would fail.
    for (std::string name : names) {
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        EXPECT_TRUE(folded.insert(name).second) << name;
        // Windows puts @ before the name of the vertical variant of a font; such variants must not
        // get entries of their own.
        EXPECT_NE(name[0], '@');
    }
    // Every family fc-list knows under the pinned configuration, and the
    // aliases of the faces the programs name.
    std::set<std::string> listed;
    // fc-list prints a line for each face, so a family can come up several times and the set folds
    // it. The words of a line are joined again: DejaVu and Sans become "DejaVu Sans".
    for (const auto& words : Lines(fonts_test::Run("fc-list --format '%{family[0]}\\n'"))) {
        std::string family;
        for (const auto& w : words) family += (family.empty() ? "" : " ") + w;
        listed.insert(family);
    }
    // Without this, an fc-list that printed nothing would let the loop below pass with no family
    // compared.
    ASSERT_FALSE(listed.empty());
    for (const std::string& family : listed)
        EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;
    for (const char* alias : {"Arial", "Times New Roman", "Courier New", "MS Sans Serif"})
        EXPECT_NE(std::find(names.begin(), names.end(), alias), names.end()) << alias;

    int index = -1;
    EXPECT_EQ(m_provider->FindFont("arial", &index), S_OK);
    const char* name = nullptr;
    ASSERT_EQ(m_provider->GetFontName(index, &name), S_OK);
    EXPECT_STREQ(name, "Arial");
    // index still holds the entry of Arial here, so the -1 shows that a miss overwrites it.
    // S_FALSE is a success code, so SUCCEEDED can't tell a miss from a hit.
    EXPECT_EQ(m_provider->FindFont("No Such Face", &index), S_FALSE);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(m_provider->FindFont(nullptr, &index), E_INVALIDARG);
    EXPECT_EQ(m_provider->GetFontName(m_provider->GetFontCount(), &name), E_INVALIDARG);
    EXPECT_EQ(m_provider->GetFontName(-1, &name), E_INVALIDARG);
    EXPECT_EQ(m_provider->GetFontName(0, nullptr), E_INVALIDARG);

    EXPECT_EQ(m_provider->IsSymbolFont(Index("Standard Symbols PS")), S_OK);
    EXPECT_EQ(m_provider->IsSymbolFont(Index("DejaVu Sans")), S_FALSE);
    EXPECT_EQ(m_provider->IsSymbolFont(m_provider->GetFontCount()), E_INVALIDARG);
    CLSID clsid{};
    EXPECT_EQ(m_provider->GetStyleClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CFontStyle);
    EXPECT_EQ(m_provider->GetStyleClassID(nullptr), E_INVALIDARG);
}

TEST_F(SystemFontProvider, InitOnceAndInitializeOnce)
{
    IMorInitialize* init = nullptr;
    ASSERT_EQ(m_provider->QueryInterface(IID_IMorInitialize, reinterpret_cast<void**>(&init)), S_OK);
    // This is the test's first call to Initialize and it is already refused: a provider from
    // KmfCreateInstance arrives initialized.
    EXPECT_EQ(init->Initialize(), E_UNEXPECTED);
    init->Release();
    // The order matters: the refused null must not use up the single Init, so the call after it
    // succeeds and the third is one too many.
    EXPECT_EQ(m_provider->Init(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_provider->Init(m_stock), S_OK);
    EXPECT_EQ(m_provider->Init(m_stock), E_UNEXPECTED);
}

// The styles of a family in ANSI_CHARSET, as fc-list lists its faces.
TEST_F(SystemFontProvider, StylesOfAFamily)
{
    for (const char* family : {"Liberation Sans", "Liberation Mono", "Liberation Serif"}) {
        SCOPED_TRACE(family);
        std::set<std::string> listed;
        const std::string out = fonts_test::Run(std::string("fc-list --format '%{style[0]}\\n' '") + family + "'");
        // Cuts at line ends and not at spaces, so that "Bold Italic" stays one style. With Bold
        // and Regular on a line each, end is 4 and then 12, and start goes 0, 5, 13, which ends
        // the loop. Empty lines are left out.
        for (size_t start = 0, end; start < out.size(); start = end + 1) {
            end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            if (end > start) listed.insert(out.substr(start, end - start));
        }
        const int index = Index(family);
        const int count = m_provider->GetStyleCount(index);
        // A style reported twice would vanish in the set compared after the loop; the count
        // catches it.
        EXPECT_EQ(count, int(listed.size()));
        std::set<std::string> styles;
        for (int n = 0; n < count; ++n) {
            char style[FONTSTYLE_NAME_SIZE] = {};
            int attributes = -1;
            ASSERT_EQ(m_provider->GetStyleInfo(index, n, style, &attributes), S_OK);
            styles.insert(style);
            const std::string s = style;
            const bool bold = s.find("Bold") != std::string::npos;
            const bool italic = s.find("Italic") != std::string::npos || s.find("Oblique") != std::string::npos;
            // Bold is 1 and italic 2, so "Bold Italic" must give 3 and a regular face 0. Oblique
            // faces count as italic.
            EXPECT_EQ(attributes, (bold ? 1 : 0) | (italic ? 2 : 0)) << s;
        }
        EXPECT_EQ(styles, listed);
        int attributes = 0;
        EXPECT_EQ(m_provider->GetStyleInfo(index, count, nullptr, &attributes), E_INVALIDARG);
        EXPECT_EQ(m_provider->GetStyleInfo(index, 0, nullptr, nullptr), E_INVALIDARG);
    }
}

TEST_F(SystemFontProvider, FontStylesAndLogFonts)
{
    IMorStyleTable* table = fonts_test::NewTable();
    ASSERT_NE(table, nullptr);
    const int serif = Index("Liberation Serif");
    LOGFONTA lf{};
    // A set the face lacks becomes ANSI.
    ASSERT_EQ(m_provider->GetLogFont(serif, table, FONTATTR_BOLD, 14.5f, 128, -1, &lf), S_OK);
    EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");
    EXPECT_EQ(lf.lfHeight, 14);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    ASSERT_EQ(m_provider->GetLogFont(serif, table, FONTATTR_ITALIC, 9.0f, 204, -1, &lf), S_OK);
    EXPECT_EQ(lf.lfCharSet, 204);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(m_provider->GetLogFont(serif, table, 0, 9.0f, 0, -1, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_provider->GetLogFont(m_provider->GetFontCount(), table, 0, 9.0f, 0, -1, &lf), E_INVALIDARG);

    LONG parent = -1;
    IMorStyle* style = nullptr;
    ASSERT_EQ(m_provider->CreateFontStyle(serif, table, "Heading", FONTATTR_BOLD, 20.0f, 0, -1, &parent, &style), S_OK);
    ASSERT_NE(style, nullptr);
    const char* name = nullptr;
    EXPECT_EQ(style->GetName(&name), S_OK);
    EXPECT_STREQ(name, "Heading");
    // GetRefCount tells of the slots for other styles, not of COM references: a font made without
    // a parent (-1) has none.
    EXPECT_EQ(style->GetRefCount(), 0u);
    IMorFontStyle* font = nullptr;
    ASSERT_EQ(style->QueryInterface(IID_IMorFontStyle, reinterpret_cast<void**>(&font)), S_OK);
    EXPECT_STREQ(font->GetResolvedFaceName(), "Liberation Serif");
    EXPECT_FLOAT_EQ(font->GetResolvedSize(), 20.0f);
    font->Release();
    // Giving up the interface does not end the style: the table keeps it under the id in parent,
    // which the child below refers to.
    style->Release();

    // A child that inherits everything but its size; the LOGFONTA the same
    // values would give through the parent.
    const int sans = Index("Liberation Sans");
    // The child is made from the entry of Liberation Sans, but its flags claim just the size, so
    // the face and the weight come from the parent. The size is absolute, and 11 reaches lfHeight
    // unscaled.
    const DWORD childFlags = FONTATTR_HAS_PARENT | FONTATTR_OWN_SIZE | FONTATTR_ABSOLUTE_SIZE;
    LONG child = -1;
    ASSERT_EQ(m_provider->CreateFontStyle(sans, table, nullptr, childFlags, 11.0f, 0, parent, &child, nullptr), S_OK);
    IMorFontStyle* childFont = nullptr;
    ASSERT_EQ(table->GetStyle(child, reinterpret_cast<void**>(&childFont), IID_IMorFontStyle), S_OK);
    EXPECT_STREQ(childFont->GetResolvedFaceName(), "Liberation Serif");
    EXPECT_EQ(childFont->GetParentStyle(), parent);
    ASSERT_EQ(m_provider->GetLogFont(sans, table, childFlags, 11.0f, 0, parent, &lf), S_OK);
    // Compares all bytes, so the tail of lfFaceName after its end must match too. lf was used for
    // other fonts above, and GetLogFont has to overwrite it whole.
    EXPECT_EQ(std::memcmp(&lf, childFont->GetLogFont(), sizeof lf), 0);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfHeight, 11);
    childFont->Release();
    EXPECT_EQ(m_provider->GetLogFont(sans, table, childFlags, 11.0f, 0, -1, &lf), E_INVALIDARG);
    EXPECT_EQ(m_provider->CreateFontStyle(sans, nullptr, nullptr, 0, 11.0f, 0, -1, &child, nullptr), E_INVALIDARG);
    table->ReleaseStyle(child);
    table->ReleaseStyle(parent);
    table->Release();
}

TEST_F(SystemFontProvider, TechnologyBitmaps)
{
    // A handle that is neither null nor real, so the failure branch can tell that the provider
    // cleared it.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    const HRESULT hr = m_provider->GetFontTypeBitmap(Index("Liberation Sans"), &bitmap);
    if (hr == S_OK) {
        BITMAP info{};
        ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, 9);
        EXPECT_EQ(info.bmHeight, 9);
        HBITMAP again = nullptr;
        EXPECT_EQ(m_provider->GetFontTypeBitmap(Index("DejaVu Sans"), &again), S_OK);
        EXPECT_EQ(again, bitmap); // one picture per technology, the provider's
    } else {
        // A resource library without the pictures: a failure, never a
        // success without a bitmap.
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(bitmap, nullptr);
    }
    EXPECT_EQ(m_provider->GetFontTypeBitmap(m_provider->GetFontCount(), &bitmap), E_INVALIDARG);
    EXPECT_EQ(m_provider->GetFontTypeBitmap(0, nullptr), E_INVALIDARG);
}

// A sink for the test's stack. Its reference counts are constants and do not govern its life, so
// it must be taken off the service before the test returns.
class CountingSink final : public IMorFontServiceSink {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnFontsChanged() override
    {
        ++changes;
        return S_OK;
    }
    int changes = 0;
};

// The stock service's own provider hears of a font that comes and goes.
TEST(SystemFontProviderWatch, FontChangeRebuildsTheList)
{
    IMorFontService* service = fonts_test::StockFontService();
    ASSERT_NE(service, nullptr);
    HWND watch = FindWindowA(KMF_FONT_WATCH_WINDOW_CLASS, nullptr);
    ASSERT_NE(watch, nullptr);
    CountingSink sink;
    int cookie = -1;
    ASSERT_EQ(service->AddSink(&sink, &cookie), S_OK);
    const int before = service->GetFontCount();
    int index = -1;
    ASSERT_EQ(service->FindFont("OCR B", &index), S_FALSE);

    // FR_PRIVATE keeps the font to this process. Adding it sends no message by itself; the program
    // has to send WM_FONTCHANGE.
    ASSERT_GT(AddFontResourceExA(fonts_test::kOcrB, FR_PRIVATE, nullptr), 0);
    // SendMessage returns after the window has handled the message, so the new list can be checked
    // at once. A broadcast reaches top-level windows; the removal below goes straight to the watch
    // window instead.
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(sink.changes, 1);
    EXPECT_GT(service->GetFontCount(), before);
    EXPECT_EQ(service->FindFont("OCR B", &index), S_OK);

    ASSERT_TRUE(RemoveFontResourceExA(fonts_test::kOcrB, FR_PRIVATE, nullptr));
    SendMessageA(watch, WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(sink.changes, 2);
    EXPECT_EQ(service->GetFontCount(), before);
    EXPECT_EQ(service->FindFont("OCR B", &index), S_FALSE);

    EXPECT_EQ(service->RemoveSink(cookie), S_OK);
    service->Release();
}

} // namespace

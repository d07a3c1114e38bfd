// The table of what the views call of the tool host: its defaults answer
// that the service is missing, an installer sets only the entries it gives,
// and null puts the defaults back.
#include <gtest/gtest.h>

#include "kmf/internal/render/view_neighbours.h"
#include "win/user.h"

namespace {

int g_keys = 0;

HRESULT CountKey(const MSG*)
{
    ++g_keys;
    return S_OK;
}

TEST(ViewNeighbours, DefaultsAnswerNotImplemented)
{
    kmf::InstallViewNeighbours(nullptr);
    MSG message{};
    EXPECT_EQ(kmf::ViewNeighbours().keyboardProcessMessage(&message), E_NOTIMPL);
    EXPECT_EQ(kmf::ViewNeighbours().viewDispatchToolMessage(nullptr, nullptr, nullptr, &message), E_NOTIMPL);
}

TEST(ViewNeighbours, AnInstallerSetsWhatItGivesAndNullRestores)
{
    KMFVIEWNEIGHBOURS keys{};
    keys.cbSize = sizeof keys;
    keys.keyboardProcessMessage = &CountKey;
    kmf::InstallViewNeighbours(&keys);
    MSG message{};
    g_keys = 0;
    EXPECT_EQ(kmf::ViewNeighbours().keyboardProcessMessage(&message), S_OK);
    EXPECT_EQ(g_keys, 1);
    EXPECT_EQ(kmf::ViewNeighbours().viewDispatchToolMessage(nullptr, nullptr, nullptr, &message), E_NOTIMPL);

    // An entry beyond the installer's size is not read.
    KMFVIEWNEIGHBOURS shorter = keys;
    shorter.cbSize = sizeof(UINT);
    kmf::InstallViewNeighbours(nullptr);
    kmf::InstallViewNeighbours(&shorter);
    EXPECT_EQ(kmf::ViewNeighbours().keyboardProcessMessage(&message), E_NOTIMPL);
    kmf::InstallViewNeighbours(nullptr);
}

} // namespace

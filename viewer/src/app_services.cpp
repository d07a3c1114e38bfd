// The viewer's profile of the shell services, its texts and message boxes
// (see app_services.h).
#include "app_services.h"
#include "app_testing.h"

#include "viewer_state.h"

#include "res/resource.h"

#include <cstdarg>

namespace kpv {

// Gives the shared shell services the viewer's settings and wraps its string resources, message
// boxes and dialog hook. ShowMessage takes its format through LoadText, so a missing string gives
// an empty message. The hook and its context form one pair, replaced together by SetDialogHook.
void SetViewerShellProfile()
{
    kgs::AppShellProfile profile;
    profile.productKey = kProductKey;
    profile.groupedSizeString = IDS_GROUPED_SIZE;
    profile.stripFile = "kmeimgs.dat";
    profile.lockBreakLoad = TRUE;
    profile.hotPollMs = 250;
    // The address goes in, not a copy, so the rectangle must keep its place in the state.
    profile.normalRect = &State().normalRect;
    kgs::SetAppShellProfile(profile);
}

CString LoadText(UINT id)
{
    CString s;
    if (!s.LoadString(id)) s.Empty();
    return s;
}

int ShowMessage(UINT type, UINT id, ...)
{
    const CString format = LoadText(id);
    va_list args;
    va_start(args, id);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    return AfxMessageBox(text, type);
}

namespace {
DialogHook g_dialogHook = nullptr;
void* g_dialogContext = nullptr;
} // namespace

void SetDialogHook(DialogHook hook, void* context)
{
    g_dialogHook = hook;
    g_dialogContext = context;
}

void RunDialogHook(CDialog& dialog)
{
    if (g_dialogHook) g_dialogHook(dialog, g_dialogContext);
}

} // namespace kpv

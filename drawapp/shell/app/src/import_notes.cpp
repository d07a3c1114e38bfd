/*
 * Tells the user that a picture import stopped at damage: one result code loads two resource
 * strings and raises a warning box naming the file, and any other result returns silently.
 */
#include "import_notes.h"

#include "kmf/records/metafile_record.h"
#include "mfc/afx.h"
#include "win/user.h"

namespace kdraw {
namespace {

constexpr UINT kStrPictureDamaged = 2385, kStrCaption = 100;

} // namespace

void TellImportResult(HWND owner, const std::string& path, HRESULT result)
{
    if (result != KMF_S_METAFILE_DAMAGED) return;
    CString format, caption, text;
    format.LoadString(kStrPictureDamaged);
    caption.LoadString(kStrCaption);
    text.Format(format, path.c_str());
    ::MessageBoxA(owner, text.str().c_str(), caption.str().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace kdraw

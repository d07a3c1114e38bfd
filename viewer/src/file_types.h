// The preferences sheet and its file-type page: the picture extensions the
// format libraries read, associated with the viewer's document type in the
// class registry and, for the desktop, as the default application of each
// extension's MIME type in the user's mimeapps.list.
#pragma once

#include "plugin_page.h"

#include "mfc/controls.h"
#include "mfc/propsheet.h"

#include <string>

namespace kpv {

inline constexpr const char* kViewerDesktopEntry = "kviewer.desktop";
inline constexpr const char* kViewerProgId = "KPV.Document";
inline constexpr int kFileTypeTableSize = 128;

// The document type, quick viewer and shell extension rows; folder ends in
// a separator. The first failing registration ends its group.
void RegisterViewerDocumentType(const std::string& folder);
void RegisterShellExtension(const std::string& folder);
void UnregisterShellExtension();

// "type/subtype" made of the characters a MIME type name may carry.
bool IsValidMimeType(const std::string& mime);
// The desktop's MIME type for files with this extension (with its dot);
// empty when it knows none or the name is not a valid type.
std::string MimeTypeOfExtension(const std::string& extension);
// The first desktop entry mimeapps.list text names as mime's default.
std::string MimeAppsDefault(const std::string& text, const std::string& mime);
// The text with mime's default set to entry (empty: its line removed), every
// other line kept as it was.
std::string SetMimeAppsDefault(const std::string& text, const std::string& mime, const std::string& entry);
// The user's mimeapps.list: the viewer made mime's default (the default it
// replaces kept in the viewer's settings), or, while the viewer is the
// default, the kept one put back (or the viewer's line removed). The file is
// replaced through a temporary file, so a failure leaves it whole.
BOOL TakeDesktopDefault(const std::string& extension);
BOOL ReleaseDesktopDefault(const std::string& extension);
// Whether the desktop knows the viewer: its entry kviewer.desktop lies in the
// applications folder of one of the XDG data folders. A default naming an
// entry the desktop cannot find would open nothing.
bool ViewerDesktopEntryInstalled();

// Check list items drawn in two columns: the extension, then at 60 pixels
// the description.
class CFileTypeListBox : public CCheckListBox {
public:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CFTRegPP : public CPropertyPage {
public:
    struct Entry {
        char extension[8];
        char previous[256];
    };
    CFTRegPP();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    static Entry* Table() { return s_table; }
    int Count() const { return m_count; }

    BOOL m_shellExtension = FALSE; // check box 1017
    CFileTypeListBox m_list;       // control 1069

private:
    static Entry s_table[kFileTypeTableSize];
    int m_count = 0;

    void addFormat(const std::string& extension, const std::string& description);
    int findItem(const std::string& prefix) const;
};

class CSetupPropertySheet : public CPropertySheet {
public:
    CSetupPropertySheet(CWnd* parent, int page);
    BOOL OnInitDialog() override;

    BOOL m_plugInsChanged = FALSE;
    CPlugInPP m_plugIns;
    CFTRegPP m_fileTypes;
};

} // namespace kpv

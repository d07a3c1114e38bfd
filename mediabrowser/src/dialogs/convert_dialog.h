// The batch conversion dialog: converts a list of pictures into one export
// format of the bitmap library, into one target folder, reporting each file
// in its log; and the dialog that edits one format's save options.
#pragma once

#include "dialogs/log_list.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <string>

namespace kme {

// The option value's texts: the compression (the last alternative bit set
// decides, 0x10 with the quality) and, after "\r\n", interlacing or the
// predictor. The compression is named as the format's writer does it
// (code 100, PNG: deflate where the others write LZW).
std::string BuildOptionsText(int value, int quality, int code = 0);
// The depth a picture of the depth is saved at in the format (code, option value).
int ConvertTargetDepth(int code, int value, int depth);
// Saves the picture into target in the format (code, option value, JPEG
// quality), converted first to the depth the format takes (adaptive
// palette, dithered): 0 saved as it was, 5 saved after the depth change, 4
// not saved.
int SaveConverted(short picture, int code, int value, int quality, const std::string& target);
// Whether the prefix can stand at the start of a file name: no separators,
// no "..", no control characters, at most 200 bytes.
bool IsFileNamePrefix(const std::string& prefix);

inline constexpr int kConvertFormatSlots = 20;

class CConvertDlg : public CDialog {
public:
    // names: the caller's name list of full paths, kept by the caller.
    CConvertDlg(CWnd* parent, const char* names);
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    afx_msg void OnBrowse();
    afx_msg void OnFormatChange();
    afx_msg void OnOptions();
    afx_msg void OnRunConversion();
    DECLARE_MESSAGE_MAP()

private:
    void fillTargets();
    void showProgress();
    void log(UINT id, const std::string& argument);
    std::string targetText() const;

    CLogListBox m_log;
    CListBox m_formats;
    CComboBox m_targets;
    CComboBox m_exist;
    BOOL m_deleteOriginal = FALSE;
    CString m_prefix;
    BOOL m_done = FALSE;
    int m_mask[kConvertFormatSlots] = {};
    int m_value[kConvertFormatSlots] = {};
    int m_code[kConvertFormatSlots] = {};
    int m_jpegEntry = 100;
    int m_quality = 75;
    const char* m_names;
    int m_total;
    int m_handled = 0;
};

class CConvertOptionsDlg : public CDialog {
public:
    CConvertOptionsDlg(CWnd* parent, int mask, int* value, int* quality);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_mask;
    int* m_value;
    int* m_quality;
};

} // namespace kme

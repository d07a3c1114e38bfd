// The designer's preferences and editor state kept in the registry between
// runs: export options, printer resolution, recent documents, the editor's
// texts and its current item, window geometry and the batch export.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

#include "barcode/ui/barcode_item.h"
#include "barcode/ui/read_values.h"

// Below the bar-code library's registry root "Software", current user.
inline constexpr char kDesignerKey[] = "KAVREN\\KBCDesk";
inline constexpr char kDesignerItemKey[] = "KAVREN\\KBCDesk\\CurrentItem";
inline constexpr char kOcrBFace[] = "OCR-B 10 Pitch AT";

// The four most recent documents, the most recent first.
class RecentFileList {
public:
    static constexpr size_t kSize = 4;
    // Puts path first (made absolute against the current folder); an entry of
    // the same path moves up, a fifth entry drops the oldest.
    void Add(std::string_view path);
    const std::vector<std::string>& Entries() const { return m_entries; }
    // Entry k, "" past the end.
    std::string Entry(size_t k) const { return k < m_entries.size() ? m_entries[k] : std::string(); }

private:
    std::vector<std::string> m_entries;
};

// The current item as a designer starts with it, before its settings are
// read: OCR-B fonts, the label shown, size 140 % at index 8.
CBarCodeItem DesignerStartItem();

struct DesignerSettings {
    // General and export.
    BOOL bKMF = 1;
    BOOL bWMF = 1;
    BOOL bEMF = 1;
    // A bitmap too by default: the one picture nearly every program pastes.
    BOOL bBMP = 1;
    BOOL bXMFTextAsCurves = 0;
    INT BmpDpi = 300;
    INT iDPI = 2400;
    BOOL bOptimizeForDPI = 0;
    BOOL bAntialiasBMP = 0;
    INT BmpExportDpi = 300;
    RecentFileList recentFiles;
    // The editor.
    std::string Name;
    std::string Text;
    std::string Addon;
    std::string ISSN;
    std::string ISBN;
    std::string TextAbove;
    std::string PriceCode;
    INT CodeFamily = 8;
    CBarCodeItem currentItem = DesignerStartItem();
    // Window and list geometry.
    INT left = 0;
    INT top = 0;
    INT right = 740;
    INT bottom = 600;
    INT WndState = 0; // 1 maximised, 2 minimised
    // The widths of the code list's four columns.
    INT ListTop0 = 120;
    INT ListTop1 = 120;
    INT ListTop2 = 120;
    INT ListTop3 = 140;
    INT ListCtrlX = 200;
    // Batch export and fonts.
    BOOL bRecurseFolders = 0;
    std::string szFolder = "C:\\";
    std::string szExtension = "WMF";
    INT iWriteMode = 0;
    std::string szOCRBSubst = "Arial";

    // What LoadSettings read (and SaveSettings wrote since).
    ReadValues asRead;

    // Reads every value; a missing value gives the default of a first run, a
    // number out of its range is clamped.
    void LoadSettings();
    // Writes the values changed since they were read, and those the registry
    // lacks: another designer's changes to the others stay. Every value when
    // nothing was read.
    void SaveSettings();
};

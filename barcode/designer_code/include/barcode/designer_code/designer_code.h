// The designer's code logic, owned by its main dialog: the current code
// generated into the preview and for export, the data panel of the code
// type, the info line, the code commands between the editor and the
// document, and the export commands. The main dialog forwards its
// handlers here; everything runs on the dialog's thread.
#pragma once

#include <memory>
#include <string>

#include "win/commctrl.h"
#include "win/types.h"

#include "barcode/bc_result.h"
#include "barcode/designer_code/designer_host.h"
#include "barcode/ui/barcode_item.h"

class BatchFolder;
class CCodeDataPanel;
class CProgressDlg;

class CDesignerCode {
public:
    explicit CDesignerCode(IDesignerHost& host);
    ~CDesignerCode(); // destroys the panel
    CDesignerCode(const CDesignerCode&) = delete;
    CDesignerCode& operator=(const CDesignerCode&) = delete;

    // ---- generation and preview
    // The current item into preview 1052 (with its name label), the density
    // text, controls reloaded, status idle.
    void RefreshCodePreview();
    // The current code in micrometres with its name label; null outside
    // types 0-19. The caller frees it with FreeBarCodeResult.
    BarCodeResult* GenerateCodeForExport();
    // Combo box 1054 changed: the panel the type needs, its limits and
    // modes, the OCR-B face, info line and preview.
    void ApplyCodeType();
    void OnCodeTypeSelChange();
    // The face of the human-readable text of the EAN/UPC family.
    void ForceOcrbFont();

    // The hosted data panel (its control id is its template's); null before
    // the first ApplyCodeType. DestroyPanel ends it (the dialog's end).
    CCodeDataPanel* Panel() const { return m_panel; }
    void DestroyPanel();
    // The density text of the last preview.
    const std::string& DensityText() const { return m_density; }
    // Set in normal use; the batch export clears it for its run.
    bool FocusFlag() const { return m_focusFlag; }
    void SetFocusFlag(bool on) { m_focusFlag = on; }

    // ---- info line (control 1093)
    void UpdateInfoLine(INT type);

    // ---- code commands
    INT NextFreeItemKey();
    BOOL RemoveItemByKey(INT key);
    std::unique_ptr<CBarCodeItem> FindItemByKey(INT key);
    void AddCode();     // 1075
    void UpdateCode();  // 1077, 32782
    void DeleteCodes(); // 1074, 32780
    void EditCode();    // 1073, 32781
    // A single selected code (a code node of the tree, or the one selected
    // row of a group's list) becomes the editor's code, so the preview,
    // export, print and copy show and give what the person picked. The
    // editor is left alone when it already holds that code.
    void TakeSelectedCode();
    void EditCodeSettings(); // 1071, 32773
    void UpdateItemButtons();
    // 1: the codes of a group, 2: the details of one code.
    void SetListColumnMode(INT mode);
    INT ListColumnMode() const { return m_columnMode; }

    // ---- export
    void CopyCodeToClipboard(); // 1088, 32789
    void ExportCodeToFile();    // 1078, 32788
    void PrintCode();           // 1094, 32790
    void BatchExport();         // 32791
    // The codes under group into folder (sub-groups into sub-folders when
    // recurse); progress may be null. False when cancelled.
    bool ExportGroupCodes(HTREEITEM group, BOOL recurse, const std::string& folder, const std::string& extension,
                          INT dpi, BOOL antialias, INT writeMode, CProgressDlg* progress);

    // Before printing: a code wider than the printer's page is said, and
    // printed cut off only when the person says Yes. True to print.
    bool ConfirmCodeFitsPage(const BarCodeResult* result, HDC printer);

private:
    HWND Dlg() const;
    // Whether the editor's data makes a valid code of its type (not empty;
    // EAN-128 passing its check; ISBN and ISSN of a form they take); when
    // not, says why. Add stores nothing else.
    bool EditorMakesACode();
    // Whether anything is typed into the editor's data fields.
    bool EditorHasData() const;
    // The same for copy, export and print, saying so when there is nothing.
    bool EditorHasOutput();
    // The wrong-check-digit text for the editor's data; "" when right.
    std::string WrongCheckDigitText();
    // The question before count codes are deleted; true for Yes.
    bool ConfirmDelete(int count);
    // The key of the single selected code; 0 when none or several.
    INT SelectedCodeKey();
    void ShowIdle();
    void ErrorBox(UINT textId);
    BOOL SaveBitmap(const BarCodeResult* result, const std::string& path, INT dpi, BOOL antialias);
    // *said: the failure has been shown already (the core's export says its own).
    BOOL WriteCode(const BarCodeResult* result, const std::string& path, const std::string& extension, INT dpi,
                   BOOL antialias, BOOL* said);
    bool ExportInto(HTREEITEM group, BOOL recurse, const BatchFolder& folder, const std::string& extension, INT dpi,
                    BOOL antialias, INT writeMode, CProgressDlg* progress);

    IDesignerHost& m_host;
    CCodeDataPanel* m_panel = nullptr;
    BarCodeResult* m_previewResult = nullptr;
    std::string m_density;
    bool m_focusFlag = true;
    INT m_columnMode = 0;
};

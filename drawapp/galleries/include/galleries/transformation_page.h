// The Transformations page: moves, resizes, rotates and skews the active
// document's selection by typed values about one of nine reference points
// of its bounds, in place or on a copy, as one matrix the selection applies
// in one undo step. While the selection changes it shows its size and the
// position of the reference point.
#pragma once

#include "galleries/gallery_bars.h"

#include "controls/image_controls.h"
#include "controls/unit_edit.h"
#include "kmf/runtime/kstring.h"
#include "mfc/propsheet.h"

#include <string>

struct IUnknown;

class CTransformationGalleryPage : public CPropertyPage, public CGalleryPageEvents {
    DECLARE_DYNCREATE(CTransformationGalleryPage)
public:
    explicit CTransformationGalleryPage(UINT templateId = 1794);
    ~CTransformationGalleryPage() override;

    void SetDocument(IUnknown* document);
    void ClearDocument();
    void UpdateValues();
    POINT GetReferencePoint(const RECT& bounds) const;
    void ApplyTransformation(BOOL copy);

    void OnDocumentActivated(IUnknown* document) override { SetDocument(document); }
    void OnGallerySelectionChanged(IUnknown* document) override { SetDocument(document); }
    void OnGalleryLastDocumentClosing() override { ClearDocument(); }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnSelectCorner();
    // Apply, and the sheet's Apply alike (TRUE: the page may close).
    BOOL OnApply() override;
    void OnApplyToCopy();
    void OnProportional();
    void OnRelativePosition();
    void OnChangeWidth();
    void OnChangeHeight();
    void OnChangeWidthPercent();
    void OnChangeHeightPercent();

    int m_nSelWidth = 0;
    int m_nSelHeight = 0;
    int m_nRefX = 0;
    int m_nRefY = 0;
    CRefPointButton m_RefPoint;
    int m_nRefPoint = 4;
    IUnknown* m_pDocument = nullptr;
    CKString m_strSection;
    BOOL m_bUpdating = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bResetAngles = TRUE;
    CButton m_RelativeCheck;
    CButton m_ProportionalCheck;
    CBitmapButtonEx m_ApplyToCopy;
    CBitmapButtonEx m_Apply;
    CSpinEdit m_HorzSkew;
    CSpinEdit m_VertSkew;
    CSpinEdit m_Rotation;
    CImageStatic m_Icons[5];
    CSpinEdit m_HeightPercent;
    CSpinEdit m_WidthPercent;
    CUnitEdit m_Height;
    CUnitEdit m_Width;
    CUnitEdit m_Y;
    CUnitEdit m_X;
    BOOL m_bProportional = FALSE;
    BOOL m_bRelative = FALSE;

    // A length field as the page last wrote it: its value, what it showed
    // and its text. A field that still shows that is no change.
    struct Written {
        int value = 0;
        float shown = 0;
        std::string text;
    };
    Written m_written[4]; // X, Y, width, height

private:
    void write(CUnitEdit& edit, int value);
    // The field's length: what the page wrote while the field is unchanged
    // (within half a shown step), else what it shows now.
    int read(CUnitEdit& edit);
    Written& writtenOf(CUnitEdit& edit);
    void enableFields(BOOL enable);
    void focusMain();
};

// The Styles page of the Cliparts bar (page 13) and its window: named fills,
// pens, transparencies and shadows kept as style files in the user's presets
// folder, listed fills first, then pens, transparencies and shadows, shown as
// thumbnails, applied by double click, dragged out, and added by dropping a
// style on the window.
#pragma once

#include "galleries/gallery_bars.h"
#include "galleries/gallery_list.h"
#include "galleries/style_drag.h"

#include "mfc/controls.h"
#include "mfc/propsheet.h"

#include <string>

// Where the presets live: the presets folder ending in a slash, empty when
// there is none. The program installs it.
void SetPresetsFolderSource(std::string (*folder)());

struct PresetItem {
    char* name = nullptr;  // owned
    int kind = 0;          // STYLEVALUE_FILL, _TRANSPARENCY, _PEN or _SHADOW
    void* value = nullptr; // owned: CFillValue, CLineValue or CShadowValue
    short thumbnail = 0;
};
// 1 when a sorts before b: fills, pens, transparencies, shadows; fills and
// transparencies by fill type, shadows by type ranked 0, 1, 2, 4, 3; then by
// name as the platform's lstrcmpA orders it.
int ComparePresetItems(const PresetItem* a, const PresetItem* b);
// A name a preset file may carry: no path or wildcard characters, no leading
// dot, no "..", not empty, at most 200 bytes.
BOOL IsValidPresetName(const char* name);

class CPresetsGalleryView;

class CPresetsDropTarget : public CStyleDropTarget {
public:
    explicit CPresetsDropTarget(CPresetsGalleryView* owner) : m_pOwner(owner) {}
    DWORD GetDropEffect(POINTL* point, DWORD keys) override;
    int OnDropFill(CFillValue* fill, POINTL* point, const char* name) override;
    int OnDropTransparency(CFillValue* fill, POINTL* point, const char* name) override;
    int OnDropPen(CLineValue* pen, POINTL* point, const char* name) override;
    int OnDropShadow(CShadowValue* shadow, POINTL* point, const char* name) override;
    CPresetsGalleryView* m_pOwner;
};

class CPresetsGalleryView : public CGalleryListWnd {
public:
    CPresetsGalleryView();
    ~CPresetsGalleryView() override;

    void LoadPresets();
    void AddPresetFile(const std::string& path);
    void FreePresets();
    void ReloadPresets();
    void SetShowType(int k);
    void AddFillStyle(const CFillValue* fill);
    void AddTransparencyStyle(const CFillValue* fill);
    void AddPenStyle(const CLineValue* pen);
    void AddShadowStyle(const CShadowValue* shadow);
    int ToListIndex(int shown) const;
    PresetItem* ItemAt(int shown) const;
    // The preview size 0 Details, 1 Small, 2 Normal, 3 Large.
    void SetPreviewSize(int size);
    void RunCommand(UINT id);

    void BeginDrag(int n) override;
    void DrawItem(HDC dc, int index, BOOL selected, BOOL erase) override;
    std::string GetItemText(int index) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The last render size of a thumbnail (for what the window drew).
    static int RenderSizeOf(const PresetItem& item);

    std::string m_strRegKey = "Galleries\\Presets";
    std::string m_strFolder;
    int m_nTotal = 0, m_nFills = 0, m_nPens = 0, m_nTransparencies = 0, m_nShadows = 0;
    int m_nShowType = 0;
    int m_nContextItem = -1;
    BOOL m_bDraggingPreset = FALSE;
    int m_nPreviewSize = 2;
    CPresetsDropTarget m_dropTarget;

private:
    struct Node {
        PresetItem item;
        Node* prev = nullptr;
        Node* next = nullptr;
    };
    void insert(Node* node);
    int& counterOf(int kind);
    int countOf(int showType) const;
    Node* nodeAt(int listIndex) const;
    // Asks until a name is valid and free (or the user cancels); empty on cancel.
    std::string AskStyleName(const std::string& proposal, BOOL forRename, const std::string& oldName);
    void addStyle(int kind, const void* value);
    void contextMenu(CPoint client);
    void apply();
    void edit();
    void rename();
    void remove();
    void create(int kind);

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
};

class CPresetPage : public CPropertyPage {
    DECLARE_DYNCREATE(CPresetPage)
public:
    CPresetPage();
    ~CPresetPage() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void SelectShowType(int k);

    CComboBox m_ShowCombo;
    CPresetsGalleryView m_View;
    std::string m_strRegKey = "Galleries\\Presets";

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The combo across the page, the window below it filling the rest.
    void layout();
};

// The Styles page's window, when it exists.
CPresetsGalleryView* PresetsView();
// The page class of page 13 given to the bars.
void RegisterPresetPageClass();

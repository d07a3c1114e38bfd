// The dialogs of a container document's objects: Convert.
#pragma once

#include "mfc/dialog.h"
#include "mfc/oledoc.h"

#include <vector>

// What the convert dialog offers (dwFlags).
#define CF_SELECTCONVERTTO 0x00000008u

// The classes an object can become: its own, then every class of the
// registry that an in-process server makes and that reads the object's
// format (HKCR\CLSID\{class}\Conversion\Readable\Main or Readwritable\Main
// naming the object's class's ProgID or one of its own read-write formats).
class KV_MFC_API COleConvertDialog : public CDialog {
    DECLARE_DYNAMIC(COleConvertDialog)
public:
    enum Selection { noConversion = 0, convertItem = 1 };
    struct Entry {
        CLSID clsid;
        CString name; // the class's user type name
    };

    // pClassID: the class chosen at first (null: the object's own).
    explicit COleConvertDialog(COleClientItem* pItem, DWORD dwFlags = CF_SELECTCONVERTTO, CLSID* pClassID = nullptr,
                               CWnd* pParentWnd = nullptr);
    // IDOK with a class chosen, IDCANCEL; IDCANCEL at once for an empty item.
    INT_PTR DoModal() override;
    // Gives the item the chosen class; TRUE when nothing was to be done.
    BOOL DoConvert(COleClientItem* pItem);
    REFCLSID GetClassID() const { return m_clsidChosen; }
    UINT GetSelectionType() const { return m_nSelection; }
    // The classes the last DoModal offered, the object's own first.
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    DWORD GetFlags() const { return m_dwFlags; }

    // The user type name of a class in the registry: its key's default
    // value, else its ProgID, else the class id's text.
    static CString UserTypeOf(REFCLSID clsid);

private:
    friend struct KvConvertRun;
    void collectEntries();
    COleClientItem* m_pItem;
    DWORD m_dwFlags;
    CLSID m_clsidChosen{};
    UINT m_nSelection = noConversion;
    std::vector<Entry> m_entries;
};

// The designer's document without its windows: the stored items, the group
// tree, the keys the header keeps, the file it belongs to and whether it has
// unsaved changes. Opening reads into a fresh document and takes it over only
// when the whole file was read; the path is kept absolute, so a later save
// goes to the same file whatever folder is current by then.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "barcode/ui/kbd_document.h"

// A path made absolute against the current folder, "." and ".." resolved.
std::filesystem::path AbsoluteDocumentPath(const std::filesystem::path& path);

class DesignerDocument {
public:
    const std::filesystem::path& Path() const { return m_path; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    CBarCodeItemList& Items() { return m_items; }
    const CBarCodeItemList& Items() const { return m_items; }
    std::vector<KbdTreeEntry>& Tree() { return m_tree; }
    const std::vector<KbdTreeEntry>& Tree() const { return m_tree; }
    INT SelectedKey() const { return m_selectedKey; }
    void SetSelectedKey(INT key) { m_selectedKey = key; }
    // The last item key handed out (1 in a new designer).
    INT KeyCounter() const { return m_keyCounter; }
    void SetKeyCounter(INT key) { m_keyCounter = key; }

    // New: no items, no tree, no file, no changes; the keys stay.
    void Reset();
    // Takes a document read elsewhere: its items, tree, selected key and key
    // counter; the path and the modified flag stay.
    void Adopt(KbdDocument&& doc);
    // The document to write with the editor's state and current item.
    KbdDocument Compose(const KbdEditorState& editor, const CBarCodeItem& currentItem) const;
    // The file the document belongs to from now on (kept absolute).
    void SetPath(const std::filesystem::path& path) { m_path = AbsoluteDocumentPath(path); }
    // Takes the file's items, tree, selected key and key counter, and its path;
    // on failure the document stays exactly as it was.
    KbdResult Open(const std::filesystem::path& path, const std::function<void()>& pump = {});
    // Writes the document with the editor's state and current item to its
    // file; FileError without a file (the caller asks for one: Save As).
    KbdResult Save(const KbdEditorState& editor, const CBarCodeItem& currentItem);
    // Writes to path and, when that succeeded, makes it the document's file.
    KbdResult SaveAs(const std::filesystem::path& path, const KbdEditorState& editor, const CBarCodeItem& currentItem);

private:
    KbdResult WriteTo(const std::filesystem::path& path, const KbdEditorState& editor, const CBarCodeItem& currentItem);

    std::filesystem::path m_path;
    bool m_modified = false;
    CBarCodeItemList m_items;
    std::vector<KbdTreeEntry> m_tree;
    INT m_selectedKey = 0;
    INT m_keyCounter = 1;
};

// The designer's document: open, save and save as.
#include "barcode/ui/designer_document.h"

// Keeps a designer document in memory and moves it to and from its file. Open reads into a
// separate document and adopts it after success; Save and SaveAs compose a full document from the
// stored items and the caller's editor state and write it. The path is stored absolute and
// normalized, so Save does not depend on the current directory.
std::filesystem::path AbsoluteDocumentPath(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, the given one is used as it is; no exception is raised
    // for that.
    if (ec) absolute = path;
    return absolute.lexically_normal();
}

void DesignerDocument::Reset()
{
    m_items.clear();
    m_tree.clear();
    m_path.clear();
    m_modified = false;
}

void DesignerDocument::Adopt(KbdDocument&& doc)
{
    // The header's editor fields and current item are the saving designer's;
    // this designer keeps its own.
    m_items = std::move(doc.items);
    m_tree = std::move(doc.tree);
    m_selectedKey = doc.selectedKey;
    m_keyCounter = doc.keyCounter;
}

KbdDocument DesignerDocument::Compose(const KbdEditorState& editor, const CBarCodeItem& currentItem) const
{
    KbdDocument doc;
    doc.selectedKey = m_selectedKey;
    doc.keyCounter = m_keyCounter;
    doc.editor = editor;
    doc.currentItem = currentItem;
    // Items and tree are copied, not moved, because the document stays open after saving.
    doc.items = m_items;
    doc.tree = m_tree;
    return doc;
}

KbdResult DesignerDocument::Open(const std::filesystem::path& path, const std::function<void()>& pump)
{
    const std::filesystem::path absolute = AbsoluteDocumentPath(path);
    KbdDocument doc;
    KbdResult result = ReadKbdFile(absolute, &doc, pump);
    // Returning before Adopt leaves the present items, path and modified flag as they were.
    if (!result) return result;
    Adopt(std::move(doc));
    m_path = absolute;
    m_modified = false;
    return result;
}

KbdResult DesignerDocument::WriteTo(const std::filesystem::path& path, const KbdEditorState& editor,
                                    const CBarCodeItem& currentItem)
{
    KbdResult result = WriteKbdFile(path, Compose(editor, currentItem));
    // After a failed write the document still counts as modified.
    if (result) m_modified = false;
    return result;
}

KbdResult DesignerDocument::Save(const KbdEditorState& editor, const CBarCodeItem& currentItem)
{
    if (m_path.empty()) return KbdResult{KbdStatus::FileError, "the document has no file yet"};
    return WriteTo(m_path, editor, currentItem);
}

KbdResult DesignerDocument::SaveAs(const std::filesystem::path& path, const KbdEditorState& editor,
                                   const CBarCodeItem& currentItem)
{
    const std::filesystem::path absolute = AbsoluteDocumentPath(path);
    KbdResult result = WriteTo(absolute, editor, currentItem);
    // The new path is taken over after a successful write only, so a failed attempt leaves Save on
    // the earlier file.
    if (result) m_path = absolute;
    return result;
}

// The designer's document through the framework's archive: the dialog's
// Serialize, and the files that open and save make for it. Saves go through
// a replacing file, so a save that fails or is killed leaves the old file.
#include "barcode/designer/designer_dlg.h"

#include "mfc/atomic_file.h"

#include <algorithm>

namespace {

// Serialize raises the busy flag while it works and lowers it when done.
struct SerializingFlag {
    explicit SerializingFlag(BOOL* flag) : m_flag(flag) { *m_flag = 1; }
    ~SerializingFlag() { *m_flag = 0; }
    BOOL* m_flag;
};

constexpr int kArchiveBuffer = 4096;

} // namespace

KbdResult CDesignerDlg::Serialize(CArchive& ar)
{
    SerializingFlag busy(&m_busy);
    const std::filesystem::path path = ar.GetFile() ? ar.GetFile()->GetFilePath() : std::string();
    if (ar.IsStoring()) {
        m_document.SetKeyCounter(m_lastIssuedKey);
        const HTREEITEM sel = m_tree.GetSelectedItem();
        m_document.SetSelectedKey(sel && !m_tree.IsGroup(sel) ? m_tree.Record(sel)->itemKey : 0);
        std::vector<BYTE> body;
        if (KbdResult r = WriteKbdDocumentBody(m_document.Compose(HeaderState(), m_settings.currentItem), &body); !r)
            return r;
        ar.Write(body.data(), UINT(body.size()));
        ar.Flush();
        if (KbdResult r = m_tree.Serialize(ar); !r) return r;
        ar.Flush();
        if (ar.Error()) return KbdFileError("cannot write", path, ar.Error());
        return {};
    }

    // The whole file is read first: the open document changes only when all
    // of it could be read.
    if (ar.GetFile() && ar.GetFile()->GetLength() > kKbdMaxFileSize)
        return KbdFileTooLarge(path, ar.GetFile()->GetLength());
    std::vector<BYTE> bytes;
    std::vector<BYTE> chunk(65536);
    for (;;) {
        const UINT got = ar.Read(chunk.data(), UINT(chunk.size()));
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        if (bytes.size() > kKbdMaxFileSize) return KbdFileTooLarge(path, 0);
        if (got < chunk.size()) break;
    }
    if (ar.Error()) return KbdFileError("cannot read", path, ar.Error());
    KbdDocument doc;
    if (KbdResult r = ReadKbdDocument(bytes, &doc, [this] { PumpMessages(); }); !r) return r;

    m_tree.SelectItem(nullptr);
    m_tree.FreeAllNodes(nullptr);
    m_list.ClearRows();
    const std::vector<KbdTreeEntry> tree = std::move(doc.tree);
    m_document.Adopt(std::move(doc));
    m_document.Tree().clear();
    m_lastIssuedKey = std::max<INT>(1, m_document.KeyCounter());
    m_tree.LoadTree(tree);
    return {};
}

KbdResult CDesignerDlg::LoadDocument(const std::filesystem::path& path)
{
    CFile file;
    int error = 0;
    if (!file.Open(path.string(), CFile::modeRead | CFile::shareDenyWrite, &error))
        return KbdFileError("cannot open", path, error);
    if (const int notRegular = file.CheckRegular()) return KbdFileError("cannot read", path, notRegular);
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    const KbdResult result = Serialize(ar);
    ar.Close();
    file.Close();
    return result;
}

KbdResult CDesignerDlg::StoreDocument(const std::filesystem::path& path)
{
    const std::filesystem::path target = KbdSaveTarget(path);
    CAtomicFile file;
    int error = 0;
    if (!file.Open(target.string(), &error)) return KbdFileError("cannot create", target, error);
    KbdResult result;
    {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        result = Serialize(ar);
        ar.Close();
    }
    if (!result) return result; // the file goes uncommitted: the old one stays
    if (const int failed = file.Commit()) return KbdFileError("cannot write", target, failed);
    return {};
}

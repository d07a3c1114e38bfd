// The file dialog.
#include "mfc/filedlg.h"
#include "mfc/testing.h"
#include "win/shell_testing.h"
#include "win/user_qt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstring>
#include <filesystem>

namespace {
// The shell's folder browser answers through the same one.
const KvFileDialogAnswerer& fileAnswerer()
{
    return kvShellFileDialogAnswerer();
}
QString qs(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}

// A folder's name typed into the name box and confirmed (Enter, or the
// dialog's button) opens that folder, as the platform's dialog does, and the
// box gets the name proposed back with the type kept: the toolkit's own
// dialog would add the default extension and answer "folder.pdf", or, for a
// whole path, disable its button and let Enter do nothing. While a path is
// typed the toolkit may also empty the type box: the types come back.
class FolderEnteringDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString proposal;

    // Once the dialog's own widgets and types are set.
    void watchNameBox(const QStringList& types)
    {
        m_types = types;
        m_type = selectedNameFilter();
        if (QLineEdit* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            edit->installEventFilter(this);
            // Enter while the completion list is up goes to the list.
            if (QCompleter* completer = edit->completer(); completer && completer->popup()) {
                m_popup = completer->popup();
                m_popup->installEventFilter(this);
            }
            connect(edit, &QLineEdit::textChanged, this, [this] { keepTypes(); });
        }
        connect(this, &QFileDialog::filterSelected, this, [this](const QString& type) {
            if (!type.isEmpty()) m_type = type;
        });
    }

    void accept() override
    {
        if (enterTypedFolder()) return;
        QFileDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterTypedFolder()) return true;
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QStringList m_types;
    QString m_type;
    QWidget* m_popup = nullptr; // the completion list, which would stay over the type box

    void keepTypes()
    {
        const QComboBox* box = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (m_types.isEmpty() || !box || (box->count() == m_types.size() && !box->currentText().isEmpty())) return;
        setNameFilters(m_types);
        if (!m_type.isEmpty()) selectNameFilter(m_type);
    }

    bool enterTypedFolder()
    {
        QLineEdit* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QString typed = edit ? edit->text().trimmed() : QString();
        if (typed.isEmpty()) return false;
        if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
            typed = QDir::homePath() + typed.mid(1);
        const QFileInfo folder(QDir(directory()).filePath(typed));
        if (!folder.isDir()) return false;
        const QString type = m_type.isEmpty() ? selectedNameFilter() : m_type;
        setDirectory(folder.absoluteFilePath());
        keepTypes();
        if (!type.isEmpty()) selectNameFilter(type);
        if (m_popup) m_popup->hide();
        // The toolkit leaves a focused name box as it is: the proposal is put
        // there directly, selected for typing over.
        selectFile(proposal);
        edit->setText(proposal);
        edit->selectAll();
        return true;
    }
};

} // namespace

void kvSetFileDialogAnswerer(KvFileDialogAnswerer a)
{
    kvShellSetFileDialogAnswerer(std::move(a));
}

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_fileBuffer(4096, '\0'), m_strDefExt(lpszDefExt)
{
    m_pParentWnd = pParentWnd;
    // "Name|pattern|Name|pattern|": pairs up to a missing half.
    std::string f = lpszFilter ? lpszFilter : "";
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = f.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(f.substr(start, bar - start));
    if (start < f.size()) parts.push_back(f.substr(start));
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) break;
        m_filters.emplace_back(parts[i], parts[i + 1]);
        m_filterBlock += parts[i] + '\0' + parts[i + 1] + '\0';
    }
    m_filterBlock += '\0';
    if (lpszFileName) std::snprintf(m_fileBuffer.data(), m_fileBuffer.size(), "%s", lpszFileName);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFilter = m_filters.empty() ? nullptr : m_filterBlock.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = DWORD(m_fileBuffer.size());
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<const char*>(m_strDefExt);
}

INT_PTR CFileDialog::DoModal()
{
    HWND owner = m_ofn.hwndOwner ? m_ofn.hwndOwner : m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner)
        if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
    if (m_ofn.Flags & OFN_EXPLORER) return RunExplorer(owner);
    FolderEnteringDialog dlg(owner ? kvWidgetOfWindow(owner) : nullptr);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (m_ofn.lpstrTitle) dlg.setWindowTitle(qs(m_ofn.lpstrTitle));
    dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_bOpenFileDialog)
        dlg.setFileMode((m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    else
        dlg.setFileMode(QFileDialog::AnyFile);
    if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    for (auto& [name, patterns] : m_filters) {
        QString p = qs(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        // The name often repeats the patterns already: "Pictures (*.pic)".
        // Only brackets of patterns make it the whole filter: the dialog reads
        // its patterns from the last brackets, so "Bitmap (BMP)" gets its own.
        const QString n = qs(name);
        const qsizetype open = n.lastIndexOf(QLatin1Char('('));
        const bool hasPatterns = n.endsWith(QLatin1Char(')')) && open >= 0 && n.indexOf(QLatin1Char('*'), open) > open;
        filters << (hasPatterns ? n : n + QStringLiteral(" (") + p + QLatin1Char(')'));
    }
    // Extensions match in either case, as the platform's own dialog does.
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        int index = std::clamp(int(m_ofn.nFilterIndex) - 1, 0, int(filters.size()) - 1);
        dlg.selectNameFilter(filters.value(index));
    }
    if (m_ofn.lpstrDefExt) dlg.setDefaultSuffix(qs(m_ofn.lpstrDefExt).remove(0, m_ofn.lpstrDefExt[0] == '.' ? 1 : 0));
    QString initial = qs(m_ofn.lpstrFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString dir =
        m_ofn.lpstrInitialDir ? qs(m_ofn.lpstrInitialDir).replace(QLatin1Char('\\'), QLatin1Char('/')) : QString();
    if (dir.isEmpty() && QFileInfo(initial).isAbsolute()) dir = QFileInfo(initial).absolutePath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    dlg.setDirectory(dir);
    if (!initial.isEmpty()) dlg.selectFile(QFileInfo(initial).fileName());
    if (!m_bOpenFileDialog) dlg.proposal = QFileInfo(initial).fileName();
    dlg.watchNameBox(filters);

    if (fileAnswerer())
        fileAnswerer()(dlg);
    else
        dlg.exec();
    if (dlg.result() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return IDCANCEL;
    QString chosen = QFileInfo(dlg.selectedFiles().front()).absoluteFilePath();
    std::string path = chosen.toStdString();
    if (path.size() + 1 > m_ofn.nMaxFile || !m_ofn.lpstrFile) return IDCANCEL;
    std::memcpy(m_ofn.lpstrFile, path.c_str(), path.size() + 1);
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    m_ofn.nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
    m_ofn.nFileExtension =
        WORD(dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot + 1 : path.size());
    int chosenFilter = int(filters.indexOf(dlg.selectedNameFilter()));
    if (chosenFilter >= 0) m_ofn.nFilterIndex = DWORD(chosenFilter + 1);
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    if ((m_ofn.Flags & OFN_EXPLORER) && m_hWnd && ::IsWindow(m_hWnd)) {
        HWND common = ::GetParent(m_hWnd);
        char buf[4096];
        LRESULT n = ::SendMessageA(common, CDM_GETFILEPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
        if (n > 0 && size_t(n) <= sizeof buf) return CString(buf);
    }
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const
{
    return GetPathName().Mid(m_ofn.nFileOffset);
}

CString CFileDialog::GetFileExt() const
{
    CString p = GetPathName();
    return int(m_ofn.nFileExtension) < p.GetLength() ? p.Mid(m_ofn.nFileExtension) : CString();
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const
{
    CString p = GetPathName();
    return m_ofn.nFileOffset > 1 ? p.Left(m_ofn.nFileOffset - 1) : CString("/");
}

// Shell links as desktop entries of Type=Link (see shell_link.h).
#include "win/shell_link.h"

#include "win/com.h"
#include "win/com_object.h"
#include "win/shell_namespace.h"
#include "win/xdg.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kvlink {
namespace {

// Keeps a link as a small desktop entry text and offers it as a COM object that holds one path and
// one description. Load reads a bounded part of a file, has it parsed and takes the result only
// when the parse succeeds; Save formats the held entry and puts the file in place by a rename.
// SetPath and the parser apply the same path rule, so a held path is either empty or absolute,
// bounded in length and without control characters. A path must be set or loaded before Save or
// Resolve can succeed.
constexpr size_t kLineMax = 4096;
// The longest description fits one line even when every byte is escaped to two: 2 * 1024 plus the
// 8 bytes of "Comment=" make 2056, below the 4096 at which the parser cuts a line.
constexpr size_t kDescriptionMax = 1024;

bool hasControl(std::string_view s)
{
    // Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where char is
    // signed and would count as control characters.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Paths travel as UTF-8 file: addresses: other bytes would not come back.
bool acceptablePath(const std::string& p)
{
    // Strictly below MAX_PATH leaves room for the terminating zero in a caller's buffer of
    // MAX_PATH bytes.
    return !p.empty() && p[0] == '/' && p.size() < MAX_PATH && !hasControl(p) &&
           QString::fromStdString(p).toStdString() == p;
}

// Runs of slashes name the same folder as one slash does; kept as they are,
// a leading "//" would be written as a file: address with a host, which no
// reader takes back.
std::string collapseSlashes(std::string_view p)
{
    std::string out;
    out.reserve(p.size());
    for (char c : p)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    return out;
}

// The escapes of a desktop entry's string value.
std::string unescape(std::string_view v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the end of the value stands for itself, as does one before an
        // unknown letter. The switch consumes both characters of a pair, so an escaped backslash
        // followed by "n" stays a backslash and an "n".
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += v[i];
        }
    }
    return out;
}

// The inverse of unescape. Only a leading space needs its escape, because the parser strips spaces
// after the equals sign: " a\b" is written as "\sa\\b" and comes back whole.
std::string escape(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::string utf8Of(LPCOLESTR s)
{
    if (!s) return {};
    size_t n = 0;
    while (s[n] && n < 4 * MAX_PATH) ++n;
    return QString::fromUtf16(s, qsizetype(n)).toStdString();
}

// Cuts the text to the buffer and always terminates it; cch counts the terminator, so "/srv" with
// a cch of 3 gives "/s".
void copyOut(const std::string& text, LPSTR buffer, int cch)
{
    if (!buffer || cch <= 0) return;
    const size_t n = std::min(text.size(), size_t(cch - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

std::string baseNameWithoutExtension(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name, not the start of an extension: "Summer.LNK" gives
    // "Summer", while ".hidden" stays as it is.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

class ShellLink final : public KvComObject<ShellLink, KvIids<IShellLinkA, IID_IShellLinkA>,
                                           KvIids<IPersistFile, IID_IPersistFile, IID_IPersist>> {
public:
    // ---- IShellLinkA ----
    STDMETHODIMP GetPath(LPSTR file, int cch, WIN32_FIND_DATAA* fd, DWORD) override
    {
        if (!file || cch <= 0) return E_INVALIDARG;
        copyOut(m_entry.path, file, cch);
        if (fd) {
            std::memset(fd, 0, sizeof *fd);
            struct stat st {};
            if (!m_entry.path.empty() && ::stat(m_entry.path.c_str(), &st) == 0)
                fd->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
            copyOut(m_entry.path.substr(m_entry.path.find_last_of('/') + 1), fd->cFileName, MAX_PATH);
        }
        // S_FALSE still counts as success: the buffer then holds an empty string.
        return m_entry.path.empty() ? S_FALSE : S_OK;
    }
    STDMETHODIMP SetPath(LPCSTR file) override
    {
        if (!file) return E_INVALIDARG;
        const std::string p = collapseSlashes(file);
        if (!acceptablePath(p)) return E_INVALIDARG;
        m_entry.path = p;
        m_dirty = true;
        return S_OK;
    }
    STDMETHODIMP GetDescription(LPSTR name, int cch) override
    {
        if (!name || cch <= 0) return E_INVALIDARG;
        copyOut(m_entry.description, name, cch);
        return S_OK;
    }
    STDMETHODIMP SetDescription(LPCSTR name) override
    {
        if (!name) return E_INVALIDARG;
        const std::string d = name;
        if (d.size() > kDescriptionMax) return E_INVALIDARG;
        m_entry.description = d;
        m_dirty = true;
        return S_OK;
    }
    STDMETHODIMP Resolve(HWND, DWORD) override
    {
        if (m_entry.path.empty()) return E_FAIL;
        struct stat st {};
        // Only checks that the target exists; it neither searches for a moved target nor changes
        // the entry.
        return ::stat(m_entry.path.c_str(), &st) == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

    // ---- IPersistFile ----
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_ShellLink;
        return S_OK;
    }
    // Both answers are success codes, so a caller has to compare with S_OK instead of using
    // SUCCEEDED.
    STDMETHODIMP IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    STDMETHODIMP Load(LPCOLESTR fileName, DWORD) override
    {
        const std::string path = utf8Of(fileName);
        if (path.empty()) return E_INVALIDARG;
        // O_NONBLOCK: a FIFO planted in the folder must not hang the reader.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return errno == ENOENT ? STG_E_FILENOTFOUND : E_ACCESSDENIED;
        struct stat st {};
        // Checked on the open descriptor, so that what is checked is what is read. A folder opens
        // for reading too and is turned away here.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return E_FAIL;
        }
        std::string text(kvLinkMaxBytes, '\0');
        size_t got = 0;
        // A read may return less than asked, so it repeats until the end of the file or the limit;
        // bytes past the limit are never looked at.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        ::close(fd);
        KvLinkEntry entry;
        // Parsed into a local entry first: a file that is refused leaves the held entry, file name
        // and dirty flag as they were.
        if (!kvShellParseLink(text.data(), got, &entry)) return E_FAIL;
        m_entry = std::move(entry);
        m_file = path;
        m_dirty = false;
        return S_OK;
    }
    STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override
    {
        // A null name means the file last loaded or remembered; with neither, the path is empty
        // and refused.
        const std::string path = fileName ? utf8Of(fileName) : m_file;
        if (path.empty() || path[0] != '/') return E_INVALIDARG;
        if (m_entry.path.empty()) return E_FAIL;
        const std::string text = kvShellFormatLink(m_entry, baseNameWithoutExtension(path));
        // A new file beside the target, renamed over it once whole.
        std::string temp = path + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) return errno == EACCES ? E_ACCESSDENIED : STG_E_FILENOTFOUND;
        // mkstemp creates the file readable by its owner only; the mode is widened before the
        // rename makes it the link.
        bool ok = ::fchmod(fd, 0644) == 0;
        for (size_t at = 0; ok && at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) at += size_t(n);
        }
        // close comes first in the expression so that it runs even after a failed write; its own
        // failure counts as well.
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return E_FAIL;
        }
        // Saving under another name without remember writes a copy: the object keeps its current
        // file and stays dirty.
        if (remember || !fileName) {
            m_file = path;
            m_dirty = false;
        }
        return S_OK;
    }
    // Nothing is left to do here, since Save has closed the file before it returns.
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP GetCurFile(LPOLESTR* fileName) override
    {
        if (!fileName) return E_POINTER;
        *fileName = nullptr;
        if (m_file.empty()) return S_FALSE;
        const std::u16string w = QString::fromStdString(m_file).toStdU16String();
        // The caller owns the returned string and frees it with CoTaskMemFree; the extra unit is
        // for the terminator.
        auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
        if (!out) return E_OUTOFMEMORY;
        std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
        *fileName = out;
        return S_OK;
    }

private:
    KvLinkEntry m_entry;
    std::string m_file;
    bool m_dirty = false;
};

} // namespace
} // namespace kvlink

using namespace kvlink;

bool kvShellParseLink(const char* data, size_t size, KvLinkEntry* out)
{
    if (!data || !out) return false;
    const std::string_view text(data, std::min(size, kvLinkMaxBytes));
    bool inEntry = false, sawType = false, sawUrl = false, sawComment = false;
    std::string type, url, comment;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        // An overlong line is cut, but the next search starts after its real end, so the remainder
        // is not taken for a line of its own.
        std::string_view line = text.substr(at, std::min(end - at, kLineMax));
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group header ends the entry, so keys of the same name in other groups are
            // ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // The first value of a key counts even when it is empty, which is why flags are kept
        // beside the strings. Keys must match exactly, so a translated "Comment[de]" is passed
        // over.
        if (key == "Type" && !sawType) {
            sawType = true;
            type = value;
        } else if (key == "URL" && !sawUrl) {
            sawUrl = true;
            url = unescape(value);
        } else if (key == "Comment" && !sawComment) {
            sawComment = true;
            comment = unescape(value);
        }
    }
    if (type != "Link" || url.empty()) return false;
    std::string path;
    // A plain path is taken literally, without percent decoding: "/a%20b" keeps its percent sign.
    if (url[0] == '/') {
        path = url;
    } else {
        const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
        if (!u.isValid() || !u.isLocalFile() || !u.host().isEmpty()) return false;
        // The bytes the escapes stand for (checked as UTF-8 below), not a decoding that replaces them.
        path = QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    }
    path = collapseSlashes(path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!acceptablePath(path)) return false;
    // The caller's entry is written only from here on, so a failed parse leaves it untouched.
    out->path = path;
    // An unusable description costs only itself; the link is still read.
    out->description = comment.size() <= kDescriptionMax && !hasControl(comment) ? comment : std::string();
    return true;
}

std::string kvShellFormatLink(const KvLinkEntry& entry, const std::string& name)
{
    std::string text = "[Desktop Entry]\nVersion=1.0\nType=Link\n";
    text += "Name=" + escape(name) + "\n";
    if (!entry.description.empty()) text += "Comment=" + escape(entry.description) + "\n";
    // Full encoding keeps the address in one line of ASCII: a space becomes %20 and a percent sign
    // %25, which the parser turns back.
    text +=
        "URL=" + QUrl::fromLocalFile(QString::fromStdString(entry.path)).toString(QUrl::FullyEncoded).toStdString() +
        "\n";
    return text;
}

std::string kvShellFavoritesFolder()
{
    const std::string data = kvXdgDataHome();
    // Without a data folder the answer is empty, not a path from the root. The folder is only
    // named here, not created.
    return data.empty() ? std::string() : data + "/kavren/Favorites";
}

KV_EXTERN_C
{
    HRESULT WINAPI KvCreateShellLink(REFIID riid, void** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        return KvQueryNewObject(new ShellLink, riid, out);
    }
}

// Reading and writing "KBD Document" files.
#include "barcode/ui/kbd_document.h"

#include "win/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using bcui::ByteReader;
using bcui::ByteWriter;

namespace {

// Record kinds of the tree section. Groups nest: the records after a group belong to it until its
// end record.
constexpr BYTE kTreeItem = 0, kTreeGroup = 1, kTreeEnd = 255;
// Let the window repaint every so many tree records.
constexpr size_t kPumpEvery = 100;
constexpr size_t kMagicSize = sizeof kKbdMagic; // with its zero byte

KbdResult Fail(KbdStatus status, std::string detail)
{
    return KbdResult{status, std::move(detail)};
}

// Relies on the reader keeping its first error, so it may be called after a whole run of reads.
KbdResult Damaged(const ByteReader& r)
{
    return Fail(KbdStatus::Damaged, r.Error());
}

KbdResult TooDeep(size_t entry)
{
    return Fail(KbdStatus::TooDeep, "group " + std::to_string(entry) + " of the tree is nested more than " +
                                        std::to_string(kKbdMaxDepth) + " levels deep");
}

// The order of the fields is the file format and has to match the header part of ReadKbdDocument
// step by step. The version written is the current one, whatever version the document was read
// from.
void WriteHeader(const KbdDocument& doc, ByteWriter* w)
{
    for (char c : kKbdMagic) w->U8(static_cast<BYTE>(c)); // with its zero byte
    w->I16(kKbdVersion);
    w->I16(doc.editor.resolution);
    w->I32(doc.selectedKey);
    w->I32(doc.keyCounter);
    const KbdEditorState& e = doc.editor;
    for (const std::string* text :
         {&e.name, &e.codeName, &e.content, &e.data, &e.addon, &e.priceCode, &e.issn, &e.isbn, &e.textAbove})
        w->Text(*text);
    w->I16(e.codeType);
}

// The limit itself is already too much, hence the "limit minus one" in the message. An empty
// KbdResult means success, here and in the functions below.
KbdResult CheckRecord(size_t size, const std::string& what)
{
    if (size < kFlatRecordLimit) return {};
    return Fail(KbdStatus::TooLarge, what + " takes " + std::to_string(size) + " bytes, more than the " +
                                         std::to_string(kFlatRecordLimit - 1) + " a document record may hold");
}

// Turns the flat list with its depths into nested records. A group at depth 0, an item at 1 and an
// item at 0 become group, item, end, item, end. The entries must be in display order, each group
// directly before its contents.
KbdResult WriteTree(const std::vector<KbdTreeEntry>& tree, ByteWriter* w)
{
    INT depth = 0; // of the next entry's parent level
    for (size_t i = 0; i < tree.size(); ++i) {
        const KbdTreeEntry& e = tree[i];
        // An entry may go at most one level deeper than a preceding group and never below an item,
        // as only groups raise the depth.
        const bool fits = e.depth >= 0 && e.depth <= depth;
        if (!fits)
            return Fail(KbdStatus::Damaged, "tree entry " + std::to_string(i) + " has depth " +
                                                std::to_string(e.depth) + " below no group");
        if (e.label.size() > kKbdMaxLabel)
            return Fail(KbdStatus::TooLarge, "tree entry " + std::to_string(i) + " has a label of " +
                                                 std::to_string(e.label.size()) + " characters, more than " +
                                                 std::to_string(kKbdMaxLabel));
        // Coming back to a lower level closes one group per step, before the entry itself is
        // written.
        for (; depth > e.depth; --depth) w->U8(kTreeEnd);
        w->U8(e.group ? kTreeGroup : kTreeItem);
        w->U8(e.expanded);
        // Groups have no item key, but the field is there for both kinds; ReadTree reads it for
        // groups and drops it.
        w->I32(e.group ? 0 : e.itemKey);
        w->Text(e.label);
        if (e.group && ++depth > kKbdMaxDepth) return TooDeep(i + 1);
    }
    // Closes the groups still open after the last entry. The end record after this loop belongs to
    // no group and ends the whole section.
    for (; depth > 0; --depth) w->U8(kTreeEnd);
    w->U8(kTreeEnd);
    return {};
}

// The reverse of WriteTree: the number of open groups becomes the depth of each entry. An end
// record closes a group while one is open, and ends the section otherwise. On an error the entries
// read so far stay in the list, and ReadKbdDocument drops them with its unfinished document.
KbdResult ReadTree(ByteReader* r, std::vector<KbdTreeEntry>* tree, const std::function<void()>& pump)
{
    INT open = 0; // groups open on the stack
    for (size_t records = 1;; ++records) {
        r->SetContext("group tree record " + std::to_string(records));
        BYTE kind = 0;
        if (!r->U8(&kind, "record kind")) return Damaged(*r);
        if (kind == kTreeEnd) {
            if (open == 0) return {};
            --open;
        } else if (kind == kTreeGroup || kind == kTreeItem) {
            KbdTreeEntry e;
            INT value = 0;
            e.group = kind == kTreeGroup;
            // The results of these three reads are not tested one by one, since the reader stays
            // failed after the first error.
            r->U8(&e.expanded, "expanded flag");
            r->I32(&value, kind == kTreeGroup ? "group value" : "item key");
            r->Text(&e.label, "label");
            if (!r->Ok()) return Damaged(*r);
            // Taken before the group counts itself as open, so a group has its parent's level and
            // its contents lie one deeper.
            e.depth = open;
            if (e.group) {
                // Refused here, before the windows are asked to hold it.
                if (++open > kKbdMaxDepth) return TooDeep(records);
            } else {
                e.itemKey = value;
                e.expanded = 0; // only groups keep their state
            }
            tree->push_back(std::move(e));
        } else {
            // Any other kind ends the section; what was read stays.
            return {};
        }
        // End records count as well, so the pump runs after every 100 records rather than every
        // 100 entries. It may be empty.
        if (pump && records % kPumpEvery == 0) pump();
    }
}

// Takes the error number as an argument instead of reading errno, which calls such as close may
// have changed by then.
std::string SystemError(const std::string& what, const std::filesystem::path& path, int error)
{
    return what + " " + path.string() + ": " + std::strerror(error);
}

} // namespace

// A result of 0 means there is no message of its own for the status, as for FileError, so callers
// must test for it before loading a string.
UINT KbdStatusMessage(KbdStatus status)
{
    switch (status) {
    case KbdStatus::TooShort: return kStrKbdTooShort;
    case KbdStatus::NotKbd: return kStrKbdNotKbd;
    case KbdStatus::TooOld: return kStrKbdTooOld;
    case KbdStatus::Damaged: return kStrKbdDamaged;
    case KbdStatus::TooLarge: return kStrKbdTooLarge;
    case KbdStatus::TooDeep: return kStrKbdTooDeep;
    default: return 0;
    }
}

// Reads magic, version, header, current item, items and tree in the order the writers put them.
// All goes into a local document that replaces *out only at the end, so a damaged file leaves the
// caller's document as it was.
KbdResult ReadKbdDocument(std::span<const BYTE> bytes, KbdDocument* out, const std::function<void()>& pump)
{
    if (bytes.size() < 7) return Fail(KbdStatus::TooShort, "the file has " + std::to_string(bytes.size()) + " bytes");
    // The first zero byte must stand exactly where the magic text ends. Its presence also proves
    // that the data is at least kMagicSize long, so the comparison and the subspan after it stay
    // within the data.
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (!zero || static_cast<size_t>(static_cast<const BYTE*>(zero) - bytes.data()) != kMagicSize - 1 ||
        std::memcmp(bytes.data(), kKbdMagic, kMagicSize - 1) != 0)
        return Fail(KbdStatus::NotKbd, "the file does not begin with \"KBD Document\"");

    ByteReader r(bytes.subspan(kMagicSize));
    KbdDocument doc;
    r.SetContext("header");
    if (!r.I16(&doc.version, "version")) return Damaged(r);
    // Tested before anything else is read, because the fields that follow are laid out for the
    // accepted versions.
    if (doc.version < kKbdOldestVersion)
        return Fail(KbdStatus::TooOld, "version " + std::to_string(doc.version) + " is older than 5");
    KbdEditorState& e = doc.editor;
    r.I16(&e.resolution, "resolution");
    r.I32(&doc.selectedKey, "selected key");
    r.I32(&doc.keyCounter, "key counter");
    r.Text(&e.name, "name");
    r.Text(&e.codeName, "code name");
    r.Text(&e.content, "content text");
    r.Text(&e.data, "data");
    r.Text(&e.addon, "add-on");
    r.Text(&e.priceCode, "price code");
    r.Text(&e.issn, "ISSN");
    r.Text(&e.isbn, "ISBN");
    r.Text(&e.textAbove, "text above");
    r.I16(&e.codeType, "code type");
    // One test covers all header reads above, and the message names the first field that failed.
    if (!r.Ok()) return Damaged(r);

    r.SetContext("current item");
    // Gets the version from the file and not the current one, as the items were stored in that
    // version's layout.
    if (!doc.currentItem.ReadFlat(&r, doc.version)) return Damaged(r);
    if (pump) pump();

    r.SetContext("item count");
    INT count = 0;
    if (!r.I16(&count, "item count")) return Damaged(r);
    // The count is stored as a signed 16-bit number, so FF FF arrives as -1. It must be refused
    // before the cast to size_t, which would make it enormous.
    if (count < 0) return Fail(KbdStatus::Damaged, "the item count " + std::to_string(count) + " is negative");
    // A flat item takes more than 100 bytes: room for no more items than the
    // rest of the file can hold.
    doc.items.reserve(std::min<size_t>(static_cast<size_t>(count), r.Remaining() / 100 + 1));
    for (INT i = 0; i < count; ++i) {
        r.SetContext("item " + std::to_string(i + 1) + " of " + std::to_string(count));
        CBarCodeItem item;
        if (!item.ReadFlat(&r, doc.version)) return Damaged(r);
        doc.items.push_back(std::move(item));
    }

    // The tree decides over the whole document: if it is damaged or too deep, the items already
    // read are given up too.
    KbdResult tree = ReadTree(&r, &doc.tree, pump);
    if (!tree) return tree;
    *out = std::move(doc);
    return {};
}

// Writes everything but the tree: header, current item, item count and items. *out is assigned
// only after each record has passed its size check.
KbdResult WriteKbdDocumentBody(const KbdDocument& doc, std::vector<BYTE>* out)
{
    // Checked before the count goes through I16, which would silently cut a larger number.
    if (doc.items.size() > static_cast<size_t>(kKbdMaxItems))
        return Fail(KbdStatus::TooLarge, std::to_string(doc.items.size()) + " items are more than the " +
                                             std::to_string(kKbdMaxItems) + " a document holds");
    ByteWriter w;
    WriteHeader(doc, &w);
    if (KbdResult r = CheckRecord(w.Size(), "the header"); !r) return r;
    // Marks where a record begins, so that the size check covers this record alone and not
    // everything written so far.
    size_t start = w.Size();
    doc.currentItem.WriteFlat(&w);
    if (KbdResult r = CheckRecord(w.Size() - start, "the current item"); !r) return r;
    w.I16(static_cast<INT>(doc.items.size()));
    for (size_t i = 0; i < doc.items.size(); ++i) {
        start = w.Size();
        doc.items[i].WriteFlat(&w);
        if (KbdResult r = CheckRecord(w.Size() - start, "item " + std::to_string(i + 1)); !r) return r;
    }
    *out = w.Take();
    return {};
}

KbdResult WriteKbdTree(const std::vector<KbdTreeEntry>& tree, std::vector<BYTE>* out)
{
    ByteWriter w;
    if (KbdResult r = WriteTree(tree, &w); !r) return r;
    *out = w.Take();
    return {};
}

// Joins the two parts in the order the reader expects, the tree straight after the last item. If
// either fails, *out is not touched.
KbdResult WriteKbdDocument(const KbdDocument& doc, std::vector<BYTE>* out)
{
    std::vector<BYTE> body, tree;
    if (KbdResult r = WriteKbdDocumentBody(doc, &body); !r) return r;
    if (KbdResult r = WriteKbdTree(doc.tree, &tree); !r) return r;
    body.insert(body.end(), tree.begin(), tree.end());
    *out = std::move(body);
    return {};
}

KbdResult KbdFileError(const std::string& what, const std::filesystem::path& path, int error)
{
    return Fail(KbdStatus::FileError, SystemError(what, path, error));
}

// A size of 0 means that the size is not known, which is how ReadKbdFile reports a file that
// passed the limit while being read.
KbdResult KbdFileTooLarge(const std::filesystem::path& path, std::uintmax_t size)
{
    if (size == 0) return Fail(KbdStatus::Damaged, path.string() + " is larger than any designer document");
    return Fail(KbdStatus::Damaged,
                path.string() + " has " + std::to_string(size) + " bytes, more than any designer document");
}

// Follows a symbolic link to the file behind it, so that saving replaces that file and not the
// link. weakly_canonical also accepts a target that does not exist yet. On any error the path is
// used as given.
std::filesystem::path KbdSaveTarget(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) target = std::filesystem::weakly_canonical(path, ec);
    if (ec) target = path;
    return target;
}

// Reads the file completely and closes it before parsing, so every way out of the reading part has
// to close the descriptor itself.
KbdResult ReadKbdFile(const std::filesystem::path& path, KbdDocument* out, const std::function<void()>& pump)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(KbdStatus::FileError, SystemError("cannot open", path, errno));
    struct stat st {};
    // Asks the open descriptor and not the path, so the answer is about the very file that will be
    // read. Directories, pipes and devices are refused here, as their size says nothing about
    // their content.
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (error) {
        ::close(fd);
        return Fail(KbdStatus::FileError, SystemError("cannot read", path, error));
    }
    // Refuses an oversized file before any of it is loaded into memory.
    if (static_cast<std::uintmax_t>(st.st_size) > kKbdMaxFileSize) {
        ::close(fd);
        return KbdFileTooLarge(path, static_cast<std::uintmax_t>(st.st_size));
    }
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal that interrupts the read is no error, and the same read is simply tried
            // again.
            if (errno == EINTR) continue;
            // Saved before the close, which may overwrite errno.
            error = errno;
            ::close(fd);
            return Fail(KbdStatus::FileError, SystemError("cannot read", path, error));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Tested again on what was really read, because the file can grow after its size was
        // taken.
        if (bytes.size() > kKbdMaxFileSize) {
            ::close(fd);
            return KbdFileTooLarge(path, 0);
        }
    }
    ::close(fd);
    return ReadKbdDocument(bytes, out, pump);
}

// The complete document is built in memory first, so one that cannot be stored, for instance
// because of an oversized record, fails before the file on disk is touched.
KbdResult WriteKbdFile(const std::filesystem::path& path, const KbdDocument& doc)
{
    std::vector<BYTE> bytes;
    if (KbdResult r = WriteKbdDocument(doc, &bytes); !r) return r;

    const std::filesystem::path target = KbdSaveTarget(path);

    // Written beside it and put in its place whole by the platform's writer.
    KvAtomicFile file(target.string());
    if (const int error = file.open()) return Fail(KbdStatus::FileError, SystemError("cannot create", target, error));
    file.write(bytes.data(), bytes.size());
    // The new content counts as saved only when commit returns 0; until then the result must not
    // be reported as a success.
    if (const int error = file.commit()) return Fail(KbdStatus::FileError, SystemError("cannot write", target, error));
    return {};
}

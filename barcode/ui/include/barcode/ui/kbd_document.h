// "KBD Document" files (.KBL): the designer's editor state, its current
// item, the stored items in list order and the tree of groups. Written as
// version 6, read from version 5 on. The reader takes the whole file and
// checks every field against the bytes it holds; the writer refuses records
// that other readers could not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "win/types.h"

#include "barcode/ui/barcode_item.h"

inline constexpr char kKbdMagic[] = "KBD Document";
inline constexpr INT kKbdVersion = 6;
inline constexpr INT kKbdOldestVersion = 5;
inline constexpr INT kKbdMaxItems = 32767;
inline constexpr size_t kKbdMaxLabel = 254;
// Groups nest at most this deep (a top-level group is level 1): far above
// any hierarchy of shelves a person keeps, and low enough that the windows
// that show and walk the tree are never at risk.
inline constexpr INT kKbdMaxDepth = 256;
// Far above any document the designer writes (32767 items of 8 KB and their
// tree); a larger file is not read into memory.
inline constexpr std::uintmax_t kKbdMaxFileSize = 512u << 20;

// Messages of the bar-code resource library.
inline constexpr UINT kStrKbdTooShort = 57674; // also: no memory to read it
inline constexpr UINT kStrKbdNotKbd = 57714;
inline constexpr UINT kStrKbdTooOld = 57715;
inline constexpr UINT kStrKbdDamaged = 57716;  // a field runs past the data, or a value cannot be
inline constexpr UINT kStrKbdTooLarge = 57717; // a record or count the format cannot hold
inline constexpr UINT kStrKbdTooDeep = 57729;  // groups nested deeper than kKbdMaxDepth

enum class KbdStatus {
    Ok,
    FileError, // the file could not be opened, read or written (detail: the system's reason)
    TooShort,  // fewer than 7 bytes
    NotKbd,    // no "KBD Document" magic
    TooOld,    // version below 5
    Damaged,   // truncated or inconsistent after the version
    TooLarge,  // writing: a record of 8192 bytes or more, too many items, a long label
    TooDeep,   // groups nested deeper than kKbdMaxDepth (reading or writing)
};
// The message string of a status; 0 for Ok and FileError (whose detail is
// the system's message).
UINT KbdStatusMessage(KbdStatus status);

struct KbdResult {
    KbdStatus status = KbdStatus::Ok;
    std::string detail; // what went wrong, for the message and the log
    explicit operator bool() const { return status == KbdStatus::Ok; }
};

// The editor's fields saved in the header; a reader takes none of them over.
struct KbdEditorState {
    INT resolution = 0; // dpi, stored in 16 bits
    std::string name;
    std::string codeName;
    std::string content;
    std::string data;
    std::string addon;
    std::string priceCode;
    std::string issn;
    std::string isbn;
    std::string textAbove;
    INT codeType = 0; // stored in 16 bits
    bool operator==(const KbdEditorState&) const = default;
};

// One node of the group tree in depth-first order: a group or a reference to
// an item by key, at its depth below the top level (0). A group's children
// follow it with depth + 1.
struct KbdTreeEntry {
    bool group = false;
    BYTE expanded = 0; // a group shown expanded
    INT itemKey = 0;   // references only
    std::string label;
    INT depth = 0;
    bool operator==(const KbdTreeEntry&) const = default;
};

struct KbdDocument {
    INT version = kKbdVersion; // as read
    INT selectedKey = 0;       // the designer's selected item
    INT keyCounter = 0;        // the last item key handed out
    KbdEditorState editor;
    CBarCodeItem currentItem;
    CBarCodeItemList items;
    std::vector<KbdTreeEntry> tree;
};

// Reads a whole file's bytes. out changes only on success. pump lets waiting
// window messages through while a long document is read.
KbdResult ReadKbdDocument(std::span<const BYTE> bytes, KbdDocument* out, const std::function<void()>& pump = {});
// The version 6 bytes of a document.
KbdResult WriteKbdDocument(const KbdDocument& doc, std::vector<BYTE>* out);
// The same bytes in two parts, for writers that pass the tree on separately:
// all that comes before the group tree (doc.tree is not used), and the tree.
KbdResult WriteKbdDocumentBody(const KbdDocument& doc, std::vector<BYTE>* out);
KbdResult WriteKbdTree(const std::vector<KbdTreeEntry>& tree, std::vector<BYTE>* out);

// The failures of reading and writing files, for readers and writers of
// their own: "<what> <path>: <the system's reason>", and a file larger than
// kKbdMaxFileSize (size when known, else 0).
KbdResult KbdFileError(const std::string& what, const std::filesystem::path& path, int error);
KbdResult KbdFileTooLarge(const std::filesystem::path& path, std::uintmax_t size);
// The file a save to path replaces: a link is followed, so that the file it
// names is replaced and the link stays.
std::filesystem::path KbdSaveTarget(const std::filesystem::path& path);

KbdResult ReadKbdFile(const std::filesystem::path& path, KbdDocument* out, const std::function<void()>& pump = {});
// Writes a temporary file beside path and puts it in place only when it is
// complete: a failed save leaves the old file as it was.
KbdResult WriteKbdFile(const std::filesystem::path& path, const KbdDocument& doc);

// Designer documents (.KBL) come from other users and other programs: any
// bytes must be refused cleanly or read, and what is read must write back
// and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "barcode/ui/kbd_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KbdDocument doc = {};
    doc.selectedKey = -12345;
    const KbdResult read = ReadKbdDocument(std::span<const BYTE>(data, size), &doc);
    if (!read) {
        // A refusal says why and leaves the document alone.
        if (read.detail.empty() || KbdStatusMessage(read.status) == 0 || doc.selectedKey != -12345) std::abort();
        return 0;
    }
    std::vector<BYTE> bytes;
    // A record the reader took may be one the format's writers must not
    // produce (a long label, an item of 8 KB or more).
    if (!WriteKbdDocument(doc, &bytes)) return 0;
    KbdDocument again;
    if (!ReadKbdDocument(bytes, &again)) std::abort();
    if (again.items.size() != doc.items.size() || again.tree != doc.tree || !(again.editor == doc.editor) ||
        again.selectedKey != doc.selectedKey || again.keyCounter != doc.keyCounter)
        std::abort();
    std::vector<BYTE> twice;
    if (!WriteKbdDocument(again, &twice) || twice != bytes) std::abort();
    return 0;
}

// Menu, dialog, accelerator, toolbar and dialog-init layouts come from
// resource libraries, and language packs are outside input: the readers must
// refuse damaged layouts and never read past the size they are given.
//
// Input: a selector byte (which reader), then the layout. The layout is
// copied to a block of exactly its size, so that a read past it is caught.
#include "win/resource_readers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kvuser::readers;

namespace {

void checkMenu(const std::vector<MenuTemplateItem>& items, int depth, size_t& count)
{
    // The items of a level below the deepest allowed one are refused; the
    // deepest level's items have no children.
    if (items.empty()) return;
    if (depth > kMaxMenuDepth) std::abort();
    for (const MenuTemplateItem& it : items) {
        if (++count > kMaxMenuItems) std::abort();
        if (!it.popup && !it.children.empty()) std::abort();
        checkMenu(it.children, depth + 1, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const size_t n = size - 1;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[n ? n : 1]);
    if (n) std::memcpy(block.get(), data + 1, n);
    switch (selector % 5) {
    case 0:
        if (auto m = readMenuTemplate(block.get(), n)) {
            size_t count = 0;
            checkMenu(m->items, 1, count);
        }
        break;
    case 1:
        if (auto d = readDialogTemplate(block.get(), n)) {
            if (d->items.size() > kMaxDialogItems) std::abort();
            for (const DialogItem& it : d->items)
                if (it.cls.empty() || it.creationData.size() > n) std::abort();
        }
        break;
    case 2:
        if (auto t = readAcceleratorTable(block.get(), n)) {
            if (t->empty() || t->size() * 8 > n) std::abort();
        }
        break;
    case 3:
        if (auto t = readToolBarResource(block.get(), n)) {
            if (t->items.size() * 2 + 8 > n || t->width == 0 || t->height == 0) std::abort();
        }
        break;
    default:
        if (auto e = readDlgInit(block.get(), n)) {
            size_t text = 0;
            for (const DlgInitEntry& x : *e) text += x.text.size() + 8;
            if (text > n) std::abort();
        }
        break;
    }
    return 0;
}

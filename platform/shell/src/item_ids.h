// The item ids of the shell's namespace: each a tag and a text.
//   "KVFS" + absolute path   a rooted folder (the home folder, "/", a volume, a desktop sub-folder)
//   "KVFE" + 'd'/'f' + name  a folder or file inside the folder of the items before it
//   "KVVF" + letter          a folder that is no file-system folder ('C' Computer, 'N' network)
#pragma once

#include "win/shell.h"

#include <string>

namespace kvsh {

enum class ItemKind { none, rooted, element, virtualFolder };

struct ItemView {
    ItemKind kind = ItemKind::none;
    std::string text; // the path, the name, or the letter
    bool folder = false;
};

// The item at the start of a list; kind none for the terminator or an item
// that is not ours.
ItemView ReadItem(LPCITEMIDLIST item);
// One-item lists in the task allocator.
LPITEMIDLIST MakeRooted(const std::string& path);
LPITEMIDLIST MakeElement(const std::string& name, bool folder);
LPITEMIDLIST MakeVirtual(char letter);

// The file-system path a list names ("" for none: the desktop, a virtual
// folder, a list that is not ours). When virtualLetter is given it gets the
// letter of a list that ends in a virtual folder, else 0.
std::string PathOfList(LPCITEMIDLIST list, char* virtualLetter = nullptr);

std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace kvsh

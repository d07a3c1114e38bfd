// Favourites: shell links to folders kept in the browser's own subfolder of
// the user's Favorites folder, and the tree's folder commands that make
// folders and favourites.
#pragma once

#include "win/types.h"
#include "win/user.h"

#include <string>
#include <vector>

namespace kme {

// The favourites' commands: 42062 + n. The browser's own commands begin at
// 42094 (the in-place frame's, then the history's), so at most 32 favourites
// get an entry.
inline constexpr UINT kFirstFavouriteCommand = 42062;
inline constexpr UINT kFavouriteCommandEnd = 42094;

// The user's Favorites folder and the browser's subfolder; empty without a
// data folder.
std::string FavouritesFolder();
// The target folders of the favourites, in the order the folder lists its
// "*.lnk" files; a link that does not load, or whose folder is gone, is left out.
std::vector<std::string> FavouriteTargets();
// Saves a link to folder named after name (".LNK" added) in the favourites
// folder, made when missing. FALSE when it could not be saved, or for a
// name that is no file name.
BOOL SaveFavourite(const std::string& folder, const std::string& name);
// A folder name inside parent that no entry there has: base, then "base (1)",
// "base (2)" ...
std::string UniqueFolderName(const std::string& parent, const std::string& base);

} // namespace kme

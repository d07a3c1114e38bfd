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
// Removing favourite n: 42300 + n, from the favourites menu's Remove entry.
inline constexpr UINT kFirstRemoveFavouriteCommand = 42300;
inline constexpr UINT kRemoveFavouriteCommandEnd =
    kFirstRemoveFavouriteCommand + (kFavouriteCommandEnd - kFirstFavouriteCommand);

// The user's Favorites folder and the browser's subfolder; empty without a
// data folder.
std::string FavouritesFolder();
struct Favourite {
    std::string file;   // the shortcut
    std::string target; // the folder it leads to
};
// The favourites, in the order the folder lists its "*.lnk" files; a link
// that does not load, or whose folder is gone, is left out.
std::vector<Favourite> Favourites();
// Their target folders, in the same order.
std::vector<std::string> FavouriteTargets();
// Saves a link to folder named after name (".LNK" added) in the favourites
// folder, made when missing. A name another favourite has already keeps
// that one: this one is "name (2)", "name (3)" ...; a link of that name to
// the same folder is saved again. FALSE when it could not be saved, or for
// a name that is no file name.
BOOL SaveFavourite(const std::string& folder, const std::string& name);
// Removes favourite n (the shortcut only); FALSE when there is none.
BOOL RemoveFavourite(int n);
// A folder name inside parent that no entry there has: base, then "base (1)",
// "base (2)" ...
std::string UniqueFolderName(const std::string& parent, const std::string& base);

} // namespace kme

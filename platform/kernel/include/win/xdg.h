// The user's base folders by the XDG Base Directory rules, one place for the
// suite's configuration, data, cache and runtime files. A variable that is
// unset, empty or relative is ignored, as the rules say; the defaults lie
// under $HOME, which must be absolute too. An empty result means there is no
// such folder: the caller chooses what fits its use (another folder, or a
// clear failure), never a shared one like /tmp. Nothing is created here.
#pragma once

#include "win/types.h"

#include <string>

// $XDG_CONFIG_HOME, else $HOME/.config.
KV_EXPORT std::string kvXdgConfigHome();
// $XDG_DATA_HOME, else $HOME/.local/share.
KV_EXPORT std::string kvXdgDataHome();
// $XDG_CACHE_HOME, else $HOME/.cache.
KV_EXPORT std::string kvXdgCacheHome();
// $XDG_RUNTIME_DIR; the rules give it no default.
KV_EXPORT std::string kvXdgRuntimeDir();

// The resource builder: string tables gathered into their blocks and the resources put in
// directory order.
#include "builder.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

namespace kvrc {

// Collects strings by language and id, then turns them into string-block resources and sorts them
// with the other placed resources into the result. A repeated string id is reported with its first
// place, and the first text is kept. All strings must be added before finish, which builds the
// blocks and moves the resources out.
void Builder::addString(std::uint16_t language, std::uint16_t id, std::string text, const Loc& loc)
{
    auto key = std::make_pair(language, id);
    auto it = strings_.find(key);
    if (it != strings_.end()) {
        diag_.error(loc, "string id " + std::to_string(id) + " defined twice in language " + std::to_string(language) +
                             " (first at " + where(it->second.second) + ")");
        return;
    }
    strings_.emplace(key, std::make_pair(std::move(text), loc));
}

void Builder::finish(Result& result)
{
    // String blocks: 16 slots of u16 length, bytes, 0 (win/resource_directory.h).
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::array<const std::string*, 16>, Loc>> blocks;
    for (auto& [key, value] : strings_) {
        // Sixteen ids share a block, numbered from 1: id 37 gives 37 >> 4 = 2, so block 3, slot 37
        // & 15 = 5.
        auto& block = blocks[{key.first, static_cast<std::uint16_t>((key.second >> 4) + 1)}];
        if (block.second.line == 0) block.second = value.second;
        // Points into strings_, which must not change until the blocks are written.
        block.first[key.second & 15] = &value.first;
    }
    for (auto& [key, block] : blocks) {
        Resource r;
        r.type = kStringType;
        r.id = key.second;
        r.language = key.first;
        for (const std::string* text : block.first) {
            // An unused slot still takes its place as length 0 and a zero byte. "Hi" becomes 02 00
            // 48 69 00.
            size_t n = text ? text->size() : 0;
            r.data.push_back(static_cast<std::uint8_t>(n & 0xFF));
            r.data.push_back(static_cast<std::uint8_t>(n >> 8));
            if (text) r.data.insert(r.data.end(), text->begin(), text->end());
            r.data.push_back(0);
        }
        placed_.push_back({std::move(r), block.second});
    }
    auto order = [](const Placed& p) {
        const Resource& r = p.resource;
        // False sorts before true, so numbered types and ids come before named ones.
        return std::make_tuple(!r.typeName.empty(), r.type, std::cref(r.typeName), !r.name.empty(), r.id,
                               std::cref(r.name), r.language);
    };
    // Stable, so equal resources keep the order they were placed in and the error falls on the
    // later one.
    std::stable_sort(placed_.begin(), placed_.end(),
                     [&](const Placed& a, const Placed& b) { return order(a) < order(b); });
    // Sorting has put duplicates side by side, so comparing neighbours finds them all.
    for (size_t i = 1; i < placed_.size(); ++i)
        if (order(placed_[i - 1]) == order(placed_[i]))
            diag_.error(placed_[i].loc, "resource defined twice (first at " + where(placed_[i - 1].loc) + ")");
    for (Placed& p : placed_) result.resources.push_back(std::move(p.resource));
    // A language of 0 counts as not set and falls back to versionLanguage_.
    result.language = language_ ? language_ : versionLanguage_;
}

} // namespace kvrc

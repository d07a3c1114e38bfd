// The published file filter (see file_filter.h).
#include "common/file_filter.h"

#include <mutex>
#include <vector>

namespace kme {

namespace {

// Holds one process-wide copy of the filter entries: PublishFileFilter replaces it and
// FileTypeListed searches it, both under the same lock, so a reader sees a whole list.
struct PublishedFilter {
    std::mutex lock;
    bool present = false;
    std::vector<FilterEntry> entries;
};

PublishedFilter& published()
{
    static PublishedFilter p;
    return p;
}

} // namespace

BOOL FileTypeListed(int code)
{
    PublishedFilter& p = published();
    std::lock_guard lock(p.lock);
    if (!p.present) return code > 0;
    for (const FilterEntry& e : p.entries)
        if (e.code == code) return e.checked == 1;
    return FALSE;
}

void PublishFileFilter(const FilterEntry* entries, int count)
{
    PublishedFilter& p = published();
    std::lock_guard lock(p.lock);
    // An empty list counts as published too: after it no code is listed.
    p.present = true;
    p.entries.assign(entries, entries + count);
}

} // namespace kme

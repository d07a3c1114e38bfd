// The walk over a reader's records, and what the walks of both formats share.
#include "metafile_walker_access.h"

namespace kvmeta {

void WalkAccess::begin(RecordBackend& b, const Record& r, size_t fixed)
{
    b.record_ = &r;
    b.whole_ = r.has(0, fixed);
}

namespace {

template <class Backend, class Walk>
WalkEnd walkAll(Reader& reader, Backend& backend, Walk walk)
{
    Record r;
    while (reader.next(r))
        if (!walk(r, backend)) return WalkEnd::Refused;
    return reader.damaged() ? WalkEnd::Damaged : WalkEnd::Done;
}

} // namespace

WalkEnd walkRecords(Reader& reader, EmfBackend& backend)
{
    return walkAll(reader, backend, walkEmfRecord);
}

WalkEnd walkRecords(Reader& reader, WmfBackend& backend)
{
    return walkAll(reader, backend, walkWmfRecord);
}

} // namespace kvmeta

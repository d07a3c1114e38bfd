// A record sink that lives on its user's frame: the record writers hand it
// their records, it answers IUnknown and counts no references. The walks'
// adapters, the data exchange's transfer sinks and tests derive from it and
// give WriteRecord.
#pragma once

#include "kmf/interfaces/record_sink.h"
#include "win/com_object.h"

class KmfRecordSinkAdapter : public KvUncounted<KmfRecordSinkAdapter, KvIids<IMorRecordSink>> {
protected:
    KmfRecordSinkAdapter() = default;
    ~KmfRecordSinkAdapter() = default;
};

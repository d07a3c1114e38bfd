// A transfer context: what carries records from a sender to one receiver.
// Internal to core/exchange/transfer.
#pragma once

#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/styles.h"

#include <unordered_map>
#include <vector>

namespace kmf::exchange {

inline constexpr DWORD kContextFetch = 0x1;    // fetch a style the map lacks from the style source
inline constexpr DWORD kContextRenumber = 0x2; // give records the context's own ids

// The sender's ids and the ids the receiver gave them; a later pair of the
// same sender's id stands over an earlier one.
class IdMap {
public:
    bool Find(LONG sender, LONG* out) const;
    // False without memory.
    bool Add(LONG sender, LONG received);

private:
    std::unordered_map<LONG, LONG> m_pairs;
};

struct tagMorTransferContext {
    ~tagMorTransferContext() { delete map; }
    void* current = nullptr;                  // the record being transferred, null between records
    IMorCommandProcessor* receiver = nullptr; // one reference
    IMorStyleTable* styles = nullptr;         // one reference, may be null
    IdMap* map = nullptr;
    void* cookie = nullptr; // what the receiver keeps for itself
    LONG nextId = 0;
    DWORD flags = 0;
    // Records that failed (translation or receiver): an export job whose
    // context saw one leaves its target as it was.
    unsigned failures = 0;
    std::vector<LONG> fetching; // styles being fetched, innermost last
};

// True when a record sent through the context failed.
bool ContextFailed(void* context);

} // namespace kmf::exchange

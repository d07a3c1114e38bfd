// The module hooks of the tool framework's test program: an object counter
// that the tests read, and entries counted per call.
#pragma once

namespace tooltest {
int LiveObjects();
int Entries();     // module entries so far
int OpenEntries(); // entries not yet left
} // namespace tooltest

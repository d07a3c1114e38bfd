// The document command processor: transport records turned into styles,
// pages, layers, guidelines, named views, settings and palettes of one
// document. The document's data transfer (core/exchange) holds one and hands
// it the records it receives. Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/document.h"

namespace kmf::stream {

// Context options (SetContextOption).
enum : int {
    CMDOPT_SELECT_MADE = 1,
    CMDOPT_CLEAR_SELECTION = 2,
    CMDOPT_TAKE_LAYERS = 3,
    CMDOPT_ONLY_WANTED_PAGE = 4,
    CMDOPT_TAKE_GUIDELINES = 5,
    CMDOPT_TAKE_EVERY_PAGE = 6,
    CMDOPT_WANTED_PAGE = 7,
    CMDOPT_DROP_POINT = 8,
    CMDOPT_HIT_TOLERANCE = 9,
    CMDOPT_TAKE_SETTINGS = 10,
};

// A processor of the document (its document interface, not referenced: the
// processor lives inside the document); *out holds one reference.
HRESULT CreateCommandProcessor(IMorDocument* document, IMorCommandProcessor** out);

} // namespace kmf::stream

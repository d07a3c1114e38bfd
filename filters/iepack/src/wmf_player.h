// The metafile player: walks a Windows metafile through the platform's
// bounds-checked record reader and turns its records into Canvas calls in
// page millimetres, with a model of the device state that playback keeps
// (mapping, attributes, the object table, the clip, saved states).
#pragma once

#include "canvas.h"

#include <cstddef>
#include <cstdint>

namespace kvmeta {
class Reader;
}

namespace iepack {

enum class PlayResult {
    Ok,
    NotMetafile, // no Windows metafile header
    Damaged,     // a record that runs past the bits, a field outside its record, an unknown object
    Empty,       // a picture without size
    WriterFailed,
};

// The picture's frame: its size in mm and where its box lies in the
// picture's own units.
struct Frame {
    double width = 0, height = 0;                    // mm
    double left = 0, top = 0, right = 0, bottom = 0; // the box, metafile units
    double unitsPerInch = 96;
    // Where the picture's logical origin starts: the box's corner for a
    // picture in its box's units, 0 for one measured by what it draws.
    double originX = 0, originY = 0;
};

// Finds the frame of the metafile bits (a placeable header's box, else the
// window the picture sets, else the bounds of what it draws).
PlayResult measure(const uint8_t* data, size_t size, Frame& frame);

// Plays the reader's records into canvas in the frame: begin() with the
// frame's size, the drawing, then finish().
PlayResult playRecords(kvmeta::Reader& reader, const Frame& frame, Canvas& canvas);

// Plays the bits into canvas: begin() with the frame's size, the drawing,
// then finish().
PlayResult play(const uint8_t* data, size_t size, Canvas& canvas);

} // namespace iepack

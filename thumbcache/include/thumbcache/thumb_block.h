// Thumbnail blocks: a palette image of the bitmap library as a flat byte
// block for a thumbnail-cache stream, and back.
#pragma once

#include "win/types.h"

#include <cstddef>

// Writes the image (1, 4 or 8 bits per pixel) into block; *size gets the
// length. 0 for no image, a deeper image or one that does not fit capacity
// (nothing written then).
int ThumbToBlock(short image, void* block, size_t capacity, int* size);
// A new image from a block of size bytes, or 0 when the block is damaged
// (its sizes disagree with its length or with each other).
short ThumbFromBlock(const void* block, size_t size);

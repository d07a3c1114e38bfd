// Thumbnail blocks: a palette image of the bitmap library as a flat byte
// block for a thumbnail-cache stream, and back.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>

// The head of a thumbnail block, stored little-endian in 9 bytes; 2^bits RGB
// triples and the pixel rows as the bitmap library holds them follow.
struct ThumbBlock {
    int16_t width;
    int16_t height;
    int16_t dataSize; // bytes of pixel data
    int16_t reserved; // neither written nor read
    uint8_t bits;     // 1, 4 or 8
};

// Writes the image (1, 4 or 8 bits per pixel) into block; *size gets the
// length. 0 for no image, a deeper image or one that does not fit capacity
// (nothing written then).
int ThumbToBlock(short image, void* block, size_t capacity, int* size);
// A new image from a block of size bytes, or 0 when the block is damaged
// (its sizes disagree with its length or with each other).
short ThumbFromBlock(const void* block, size_t size);

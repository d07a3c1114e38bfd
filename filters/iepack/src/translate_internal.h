// The translation without the files: used by the module, its tests, the
// fuzz target and the benchmark.
#pragma once

#include "canvas.h"
#include "output.h"

#include "win/types.h"

#include <memory>
#include <optional>
#include <string>

namespace iepack {

enum class TargetFormat { Pdf, Eps, Dxf, Hpgl };

// No metafile the core writes comes near this size.
inline constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 30;

// The format of a target path's extension (case-insensitive).
std::optional<TargetFormat> formatOf(const std::string& path);
std::unique_ptr<Canvas> makeWriter(TargetFormat format, Output& out);
// Plays metafile bits into the format's writer: S_OK, IEPACK_E_METAFILE or
// IEPACK_E_WRITE.
HRESULT translateBits(const uint8_t* data, size_t size, TargetFormat format, Output& out);

} // namespace iepack

#pragma once
// Lengths of the ESC/POS commands a picture does not draw (barcodes, stored
// images, margins, status requests ...), so that their parameters are
// skipped whole instead of printing as text.
#include <cstddef>
#include <optional>
#include <string_view>

namespace vorna::preview {

// The length of the command at `at`, which starts with ESC, GS, FS or DLE:
// the whole command when it is known, 2 for another ESC, GS or FS pair, 1 for
// a DLE that starts no command. Nothing when the bytes end inside it.
std::optional<size_t> SkippedCommandLength(std::string_view bytes, size_t at);

}  // namespace vorna::preview

#include "printing/preview/command_lengths.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace vorna::preview {
namespace {

constexpr uint8_t kDle = 0x10, kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;

// Parameter bytes after the two-byte code; -1 for codes not listed.
using ParameterTable = std::array<int8_t, 128>;

constexpr ParameterTable Parameters(std::initializer_list<std::pair<char, int8_t>> entries) {
  ParameterTable table{};
  table.fill(-1);
  for (const auto& [code, count] : entries) table[static_cast<size_t>(code)] = count;
  return table;
}

constexpr ParameterTable kEscParameters = Parameters({
    {' ', 1},  {'$', 2}, {'%', 1}, {'=', 1}, {'?', 1}, {'B', 2}, {'G', 1},
    {'L', 0},  {'M', 1}, {'S', 0}, {'T', 1}, {'U', 1}, {'V', 1}, {'W', 8},
    {'\\', 2}, {'c', 2}, {'e', 1}, {'r', 1}, {'u', 1}, {'v', 0}, {'{', 1},
});
constexpr ParameterTable kGsParameters = Parameters({
    {'$', 2}, {'/', 1}, {':', 0}, {'B', 1}, {'E', 1},  {'H', 1}, {'I', 1},
    {'L', 2}, {'P', 2}, {'T', 1}, {'W', 2}, {'\\', 2}, {'^', 3}, {'a', 1},
    {'b', 1}, {'f', 1}, {'g', 4}, {'h', 1}, {'r', 1},  {'w', 1},
});
constexpr ParameterTable kFsParameters = Parameters({
    {'?', 2},
    {'C', 1},
    {'S', 2},
    {'W', 1},
    {'p', 2},
    {'2', 74},
});

class Command {
 public:
  explicit Command(std::string_view bytes) : bytes_(bytes) {}

  uint64_t At(size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
  bool Has(uint64_t length) const { return length <= bytes_.size(); }
  std::optional<size_t> Whole(uint64_t length) const {
    if (!Has(length)) return std::nullopt;
    return static_cast<size_t>(length);
  }
  // fn pL pH, then pL + 256 pH bytes.
  std::optional<size_t> WithShortLength() const {
    if (!Has(5)) return std::nullopt;
    return Whole(5 + At(3) + 256 * At(4));
  }

  // ESC & y c1 c2, then per character from c1 to c2 its width x and y * x bytes.
  std::optional<size_t> UserCharacters() const {
    if (!Has(5)) return std::nullopt;
    uint64_t length = 5;
    for (uint64_t c = At(3); c <= At(4); ++c) {
      if (!Has(length + 1)) return std::nullopt;
      length += 1 + At(2) * At(static_cast<size_t>(length));
    }
    return Whole(length);
  }

  // GS k m: m 0-6 ends its data with NUL; the others give its length n first.
  std::optional<size_t> Barcode() const {
    if (!Has(3)) return std::nullopt;
    if (At(2) > 6) return Has(4) ? Whole(4 + At(3)) : std::nullopt;
    const size_t end = bytes_.find('\0', 3);
    if (end == std::string_view::npos) return std::nullopt;
    return end + 1;
  }

  // GS * x y, then x * y * 8 bytes.
  std::optional<size_t> DownloadedImage() const {
    if (!Has(4)) return std::nullopt;
    return Whole(4 + At(2) * At(3) * 8);
  }

  // GS 8 L p1 p2 p3 p4, then that many bytes.
  std::optional<size_t> LongGraphics() const {
    if (!Has(3)) return std::nullopt;
    if (At(2) != 'L') return 2;
    if (!Has(7)) return std::nullopt;
    return Whole(7 + At(3) + (At(4) << 8) + (At(5) << 16) + (At(6) << 24));
  }

  // FS q n, then n images of xL xH yL yH and (x * y * 8) bytes each.
  std::optional<size_t> StoredImages() const {
    if (!Has(3)) return std::nullopt;
    uint64_t length = 3;
    for (uint64_t image = 0; image < At(2); ++image) {
      if (!Has(length + 4)) return std::nullopt;
      const size_t at = static_cast<size_t>(length);
      length += 4 + (At(at) + 256 * At(at + 1)) * (At(at + 2) + 256 * At(at + 3)) * 8;
    }
    return Whole(length);
  }

  std::optional<size_t> Listed(const ParameterTable& table) const {
    const int8_t count = At(1) < table.size() ? table[At(1)] : -1;
    return count < 0 ? Whole(2) : Whole(2 + static_cast<uint64_t>(count));
  }

 private:
  std::string_view bytes_;
};

}  // namespace

std::optional<size_t> SkippedCommandLength(std::string_view bytes, size_t at) {
  const Command command(bytes.substr(at));
  const uint64_t prefix = command.At(0);
  if (prefix == kDle) {
    // DLE EOT n and DLE ENQ n ask for status; DLE DC4 fn carries 2 bytes,
    // or 7 for fn 8. Any other DLE is a lone control byte.
    if (!command.Has(2)) return std::nullopt;
    const uint64_t code = command.At(1);
    if (code == 0x04 || code == 0x05) return command.Whole(3);
    if (code != 0x14) return 1;
    if (!command.Has(3)) return std::nullopt;
    return command.Whole(command.At(2) == 8 ? 10 : 5);
  }
  if (!command.Has(2)) return std::nullopt;
  const uint64_t code = command.At(1);
  if (prefix == kEsc) {
    if (code == '&') return command.UserCharacters();
    if (code == '(') return command.WithShortLength();
    return command.Listed(kEscParameters);
  }
  if (prefix == kGs) {
    if (code == '(') return command.WithShortLength();
    if (code == '*') return command.DownloadedImage();
    if (code == '8') return command.LongGraphics();
    if (code == 'k') return command.Barcode();
    return command.Listed(kGsParameters);
  }
  if (prefix == kFs) {
    if (code == '(') return command.WithShortLength();
    if (code == 'q') return command.StoredImages();
    return command.Listed(kFsParameters);
  }
  return 1;
}

}  // namespace vorna::preview

#pragma once
// A virtual price-computing scale: its reading, the records it sends and how
// both are kept in its lab entry (<lab>/serial/NAME) so that vorna-lab can
// change a running scale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_ports.h"

namespace vorna::lab {

enum class ScaleSends { kReadings, kNothing, kNoise };

// Values in their smallest units: grams of a kilogram, cents.
struct ScaleSettings {
  int64_t weight = 0;  // thousandths, 0 to 99999
  int64_t price = 0;   // hundredths, 0 to 99999
  int64_t total = 0;   // hundredths, 0 to 999999
  ScaleSends sends = ScaleSends::kReadings;
};

struct ScaleField {
  int wholeDigits, decimals;
};
inline constexpr ScaleField kWeightField{2, 3}, kPriceField{3, 2}, kTotalField{4, 2};

// "1.25" in a field: digits, optionally "." and at most the field's decimals;
// nothing when it has a sign, too many decimals or does not fit.
std::optional<int64_t> ParseScaleValue(std::string_view text, ScaleField field);
std::string FormatScaleValue(int64_t units, ScaleField field);  // 1.250
bool FitsField(int64_t units, ScaleField field);
// weight x price in hundredths, rounded half up.
int64_t TotalFor(int64_t weight, int64_t price);

// One 22-byte record: LF CR, then each whole part right-aligned with spaces
// ("0" when zero) and its decimals, the values two spaces apart.
std::string FormatScaleRecord(const ScaleSettings& settings);
// 22 bytes that never hold an LF CR pair, alone or back to back.
std::string NoiseRecord();

// The settings as the entry's own keys, and back.
void StoreScaleSettings(const ScaleSettings& settings, LabSerialEntry& entry);
std::optional<ScaleSettings> LoadScaleSettings(const LabSerialEntry& entry);
// "weight 1.250 price 12.50 total 15.63", "off" or "noise".
std::string DescribeScaleSends(const ScaleSettings& settings);

}  // namespace vorna::lab

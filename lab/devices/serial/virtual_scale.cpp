/*
 * Converts scale values between integer smallest units and text, builds the records a scale sends,
 * and keeps its settings as string keys of a lab entry. A ScaleField gives whole digits and
 * decimals (weight 2 and 3, price 3 and 2, total 4 and 2), so every value is a fixed-point integer
 * with that many implied decimal places. StoreScaleSettings writes each value with
 * FormatScaleValue and LoadScaleSettings reads it back with ParseScaleValue, so settings whose
 * values fit their fields load back unchanged.
 */
#include "virtual_scale.h"

#include <cctype>

namespace vorna::lab {
namespace {

// Repeated multiplication; an exponent of 0 or less gives 1.
int64_t PowerOfTen(int exponent) {
  int64_t value = 1;
  while (exponent-- > 0) value *= 10;
  return value;
}

// Pads on the left up to `width`; a longer number is kept whole, not cut.
std::string RightAligned(int64_t value, int width) {
  std::string digits = std::to_string(value);
  return std::string(digits.size() < static_cast<size_t>(width) ? width - digits.size() : 0, ' ') +
         digits;
}

// ZeroFilled(5, 3) gives "005", so the decimals of 1.005 keep their leading zeros.
std::string ZeroFilled(int64_t value, int width) {
  std::string digits = std::to_string(value);
  return std::string(digits.size() < static_cast<size_t>(width) ? width - digits.size() : 0, '0') +
         digits;
}

// Empty text passes; callers check emptiness themselves where it matters.
bool Digits(std::string_view text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// kReadings is written as "on", the word LoadScaleSettings reads back as readings.
const char* SendsWord(ScaleSends sends) {
  switch (sends) {
    case ScaleSends::kNothing:
      return "off";
    case ScaleSends::kNoise:
      return "noise";
    case ScaleSends::kReadings:
      break;
  }
  return "on";
}

}  // namespace

// Non-negative and below 10^(whole + decimals): for the weight field, 0 to 99999.
bool FitsField(int64_t units, ScaleField field) {
  return units >= 0 && units < PowerOfTen(field.wholeDigits + field.decimals);
}

std::optional<int64_t> ParseScaleValue(std::string_view text, ScaleField field) {
  const size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view decimals = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Rejects "-1" and "+1" (not digits), ".5" (no whole part), "5." (a dot without decimals) and
  // more decimals than the field has; at most 9 whole digits keep stoll and the scaling within
  // int64.
  if (whole.empty() || whole.size() > 9 || !Digits(whole) || !Digits(decimals) ||
      (dot != std::string_view::npos && decimals.empty()) ||
      decimals.size() > static_cast<size_t>(field.decimals))
    return std::nullopt;
  const int64_t scale = PowerOfTen(field.decimals);
  int64_t units = std::stoll(std::string(whole)) * scale;
  // Short decimals are scaled up: "1.5" in the price field gives 1 * 100 + 5 * 10 = 150.
  if (!decimals.empty())
    units += std::stoll(std::string(decimals)) *
             PowerOfTen(field.decimals - static_cast<int>(decimals.size()));
  if (!FitsField(units, field)) return std::nullopt;
  return units;
}

// In the weight field 1250 gives "1", ".", "250", i.e. "1.250".
std::string FormatScaleValue(int64_t units, ScaleField field) {
  const int64_t scale = PowerOfTen(field.decimals);
  return std::to_string(units / scale) + "." + ZeroFilled(units % scale, field.decimals);
}

// Thousandths times hundredths are hundred-thousandths; adding 500 and dividing by 1000 rounds to
// hundredths: 1250 * 1250 = 1562500, + 500 = 1563000, / 1000 = 1563, i.e. 15.63.
int64_t TotalFor(int64_t weight, int64_t price) { return (weight * price + 500) / 1000; }

// No decimal point is written: weight 1250 becomes " 1" and "250", i.e. " 1250". With the widths
// 5, 5 and 6, two two-space gaps and the leading LF CR, fitting values make 22 bytes; a value too
// large widens its part and the record.
std::string FormatScaleRecord(const ScaleSettings& settings) {
  std::string record = "\n\r";
  bool first = true;
  for (auto [units, field] :
       {std::pair{settings.weight, kWeightField}, std::pair{settings.price, kPriceField},
        std::pair{settings.total, kTotalField}}) {
    if (!first) record += "  ";
    first = false;
    const int64_t scale = PowerOfTen(field.decimals);
    record +=
        RightAligned(units / scale, field.wholeDigits) + ZeroFilled(units % scale, field.decimals);
  }
  return record;
}

std::string NoiseRecord() { return "~#noise~#noise~#noise~"; }

// Only these four keys of `more` are overwritten; any other keys of the entry are kept.
void StoreScaleSettings(const ScaleSettings& settings, LabSerialEntry& entry) {
  entry.more["weight"] = FormatScaleValue(settings.weight, kWeightField);
  entry.more["price"] = FormatScaleValue(settings.price, kPriceField);
  entry.more["total"] = FormatScaleValue(settings.total, kTotalField);
  entry.more["sends"] = SendsWord(settings.sends);
}

std::optional<ScaleSettings> LoadScaleSettings(const LabSerialEntry& entry) {
  auto value = [&entry](const char* key, ScaleField field) -> std::optional<int64_t> {
    auto found = entry.more.find(key);
    return found == entry.more.end() ? std::nullopt : ParseScaleValue(found->second, field);
  };
  std::optional<int64_t> weight = value("weight", kWeightField);
  std::optional<int64_t> price = value("price", kPriceField);
  std::optional<int64_t> total = value("total", kTotalField);
  auto sends = entry.more.find("sends");
  // Any missing or unparsable value, or a sends word other than "on", "off" or "noise", gives
  // nothing, so a broken entry is never read as zeros.
  if (!weight || !price || !total || sends == entry.more.end()) return std::nullopt;
  ScaleSettings settings{*weight, *price, *total, ScaleSends::kReadings};
  if (sends->second == "off")
    settings.sends = ScaleSends::kNothing;
  else if (sends->second == "noise")
    settings.sends = ScaleSends::kNoise;
  else if (sends->second != "on")
    return std::nullopt;
  return settings;
}

std::string DescribeScaleSends(const ScaleSettings& settings) {
  if (settings.sends != ScaleSends::kReadings) return SendsWord(settings.sends);
  return "weight " + FormatScaleValue(settings.weight, kWeightField) + " price " +
         FormatScaleValue(settings.price, kPriceField) + " total " +
         FormatScaleValue(settings.total, kTotalField);
}

}  // namespace vorna::lab

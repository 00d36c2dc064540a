/*
 * Merges the lab's card readers and its 750D tag readers into one list ordered by attach number,
 * and gives that mixed list a single way to read the attach number, format a reader and save it,
 * whichever kind it holds.
 */
#include "lab/hfrdapi/hf_lab.h"

#include <algorithm>

namespace vorna::lab {

std::vector<HfReader> LoadHfReaders() {
  std::vector<HfReader> readers;
  for (LabReader& reader : LoadLabReaders()) readers.emplace_back(std::move(reader));
  for (LabTagReader& reader : LoadLabTagReaders())
    if (reader.type == TagReaderType::k750D) readers.emplace_back(std::move(reader));
  // Being stable, the sort leaves card readers ahead of tag readers if both carry the same attach
  // number.
  std::stable_sort(readers.begin(), readers.end(), [](const HfReader& a, const HfReader& b) {
    return AttachNumber(a) < AttachNumber(b);
  });
  return readers;
}

uint32_t AttachNumber(const HfReader& reader) {
  // Both alternatives have an `attach` field, so one generic lambda serves either type.
  return std::visit([](const auto& r) { return r.attach; }, reader);
}

std::string FormatHfReader(const HfReader& reader) {
  if (const auto* cards = std::get_if<LabReader>(&reader)) return FormatLabReader(*cards);
  return FormatLabTagReader(std::get<LabTagReader>(reader));
}

bool SaveHfReader(const HfReader& reader, LabWrite mode) {
  if (const auto* cards = std::get_if<LabReader>(&reader)) return SaveLabReader(*cards, mode);
  return SaveLabTagReader(std::get<LabTagReader>(reader), mode);
}

}  // namespace vorna::lab

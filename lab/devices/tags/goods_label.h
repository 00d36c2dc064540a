#pragma once
// A goods label as the client writes it (number, price and name under the
// tag key, DSFID 0x88), made and read by the lab tool for training with
// ready-made labels.
#include <cstdint>
#include <optional>
#include <string>

#include "lab/devices/tags/lab_tag.h"

namespace vorna::lab {

struct GoodsLabel {
  int32_t number = 0;
  double price = 0;
  std::u16string name;  // at most 48 units
};

// Blocks a label with a name of `units` UTF-16 units takes.
int LabelBlocks(size_t units);
// False, with the tag unchanged, when it has too few blocks or the name is too long.
bool WriteGoodsLabel(LabTag& tag, const GoodsLabel& label);
// The label the tag holds: DSFID 0x88, a header whose name fits in the
// tag's blocks as the client reads it.
std::optional<GoodsLabel> ReadGoodsLabel(const LabTag& tag);

}  // namespace vorna::lab

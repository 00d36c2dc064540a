#pragma once
// One line on standard error naming the problem, and the exit status.
#include <ostream>
#include <string>

namespace vorna::lab {

inline int Refuse(std::ostream& err, int status, const std::string& problem) {
  err << "vorna-lab: " << problem << "\n";
  return status;
}

}  // namespace vorna::lab

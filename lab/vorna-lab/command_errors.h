#pragma once
// One line on standard error naming the problem, and the exit status; and the
// check of a command's word count that comes before any other.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vorna::lab {

inline int Refuse(std::ostream& err, int status, const std::string& problem) {
  err << "vorna-lab: " << problem << "\n";
  return status;
}

// How many words a command takes after its group's name, and what they are.
struct CommandShape {
  const char* command;
  size_t fewest, most;
  const char* arguments;
};

// Empty when `args` fit one of the group's shapes; else the problem.
template <size_t N>
std::string ShapeProblem(const std::string& group, const CommandShape (&shapes)[N],
                         const std::vector<std::string>& args) {
  const std::string command = args.empty() ? "" : args[0];
  std::string names;
  for (size_t i = 0; i < N; ++i) {
    const CommandShape& shape = shapes[i];
    names += (i == 0 ? "" : i + 1 == N ? " and " : ", ") + std::string(shape.command);
    if (command != shape.command) continue;
    if (args.size() < shape.fewest || args.size() > shape.most)
      return "usage: vorna-lab " + group + " " + command + " " + shape.arguments;
    return {};
  }
  return group + " commands are " + names;
}

}  // namespace vorna::lab

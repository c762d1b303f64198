// Sets of part models in the CAD stand-in's file format, as a batch meets them: every
// part with a description and a length, some of them generics of a family table.
#pragma once

#include <filesystem>
#include <vector>

namespace bench {

struct PartSet {
  int count = 0;
  // Every genericEvery-th part (the first included) is a generic; 0: none is.
  int genericEvery = 0;
  // Family-table instances of each generic.
  int instances = 0;
  // Parts in each subdirectory; 0: all in the directory itself.
  int perDirectory = 0;
};

// Writes the parts of set below dir, replacing what dir held; returns their paths in
// the order a list names them.
std::vector<std::filesystem::path> writeParts(const std::filesystem::path& dir, const PartSet& set);

}  // namespace bench

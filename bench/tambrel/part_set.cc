#include "bench/tambrel/part_set.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

namespace fs = std::filesystem;

// Model names are at most 31 characters; six digits cover any set a benchmark writes.
std::string partName(int index) {
  std::string digits = std::to_string(index);
  // Index 42 becomes p000042; an index of seven or more digits gets no padding.
  return "p" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

std::string partText(int index, const PartSet& set) {
  const std::string name = partName(index);
  std::string text = "xtop-model 1\ntype PRT\nparam DESCRIPTION text = Part " + name + "\nparam LENGTH real = 40\n";
  // With genericEvery 4, indices 0, 4, 8 … are generics; with 2 instances, p000004 lists p000004_1
  // and p000004_2.
  if (set.genericEvery > 0 && index % set.genericEvery == 0)
    for (int i = 1; i <= set.instances; ++i) text += "instance " + name + "_" + std::to_string(i) + "\n";
  return text + "end\n";
}

}  // namespace

std::vector<fs::path> writeParts(const fs::path& dir, const PartSet& set) {
  fs::remove_all(dir);
  std::vector<fs::path> paths;
  for (int i = 0; i < set.count; ++i) {
    const fs::path folder = set.perDirectory > 0 ? dir / ("d" + std::to_string(i / set.perDirectory)) : dir;
    // Each subdirectory is made at its first index, for example 0, 100, 200 with perDirectory 100.
    // A count of 0 leaves dir removed.
    if (set.perDirectory <= 0 ? i == 0 : i % set.perDirectory == 0) fs::create_directories(folder);
    const fs::path path = folder / (partName(i) + ".prt");
    std::ofstream out(path, std::ios::binary);
    out << partText(i, set);
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
    paths.push_back(path);
  }
  return paths;
}

}  // namespace bench

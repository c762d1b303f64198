// The model file: one model per file, a text a person can write by hand (the
// format is described in this folder's README).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "peers/xtop/model.h"

namespace xtop {

inline constexpr std::size_t kMaxModelLineLength = 4096;        // bytes per line
inline constexpr std::uintmax_t kMaxModelFileSize = 16u << 20;  // bytes per file
inline constexpr std::size_t kMaxParameterNameLength = 31;      // UTF-16 units
inline constexpr std::size_t kMaxTextValueLength = 79;          // UTF-16 units

// A model, or the reason the text is not one ("line 3: unknown key 'colour'").
struct ParseOutcome {
  std::optional<Model> model;
  std::string error;
};

// Parses a model file's text. `expected` is the kind the file's extension
// promises; a file declaring another type is an error.
ParseOutcome parseModel(std::string_view text, ModelKind expected);

// Reads and parses a model file; a file beyond kMaxModelFileSize, or one that
// cannot be read, is an error too.
ParseOutcome readModelFile(const std::filesystem::path& path, ModelKind expected);

// The text of a model in the file format; parseModel gives the model back.
std::string formatModel(const Model& model);

// Writes a model into a new file at `path` through a temporary file, so that
// the file appears complete or not at all. Fails when `path` exists.
bool writeModelFile(const std::filesystem::path& path, const Model& model, std::string& error);

// Texts of the checks shared with the kit's side of parameters: true when the
// name is 1 to kMaxParameterNameLength units without blanks, '=' or controls.
bool isValidParameterName(std::string_view name);
// UTF-16 length of a UTF-8 text.
std::size_t wideLength(std::string_view utf8);

}  // namespace xtop

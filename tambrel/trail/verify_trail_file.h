// One verification trail file being written from the two templates: the trail template
// (the frame, split at its body marker into head and tail) and the verify template (the
// body written once per model, with the model's path and name put in).
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace tambrel {

class VerifyTrailFile {
 public:
  // Creates outputFile, or empties it, for writing. When that fails the object stays
  // usable; addTrailFileBody reports the failure.
  VerifyTrailFile(std::string verifyTemplate, std::string trailTemplate, std::string outputFile);
  VerifyTrailFile(const VerifyTrailFile&) = delete;
  VerifyTrailFile& operator=(const VerifyTrailFile&) = delete;

  // Writes the verify template with its placeholder lines replaced for the model at
  // modelPath, empty lines left out. False, with a message in the verify log and on the
  // console, when a file cannot be opened or the template does not hold the path
  // placeholder exactly once (the lines written by then stay).
  bool addTrailFileBody(const std::string& modelPath);
  // Writes the lines of the trail template after its body marker, then closes the output
  // when closeOutput is set. False when the template cannot be read, the output is not
  // writable, or the marker is missing (nothing is written then).
  bool writeTrailTail(bool closeOutput);
  // Writes the lines of the trail template before its body marker. False when the
  // template cannot be read, the output is not writable, or the marker is missing (the
  // whole template has been written then).
  bool writeTrailHead();
  // Writes text as one line when the output is open; otherwise nothing.
  void writeLine(std::string_view text);
  // True while every write so far reached the output file.
  bool good() const { return output_.is_open() && output_.good(); }

  // text with every path separator doubled, as the trail language quotes paths.
  static void doubleBackslashes(std::string_view text, std::string& result);
  // The part of path after its last separator; the whole path when it has none.
  static void fileNameOf(std::string_view path, std::string& result);

 private:
  void writeOutput(std::string_view line);

  std::ofstream output_;
  std::string verifyTemplate_;
  std::string trailTemplate_;
  std::string outputFile_;
};

}  // namespace tambrel

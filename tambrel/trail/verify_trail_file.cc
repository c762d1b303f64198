#include "tambrel/trail/verify_trail_file.h"

#include <utility>

#include "common/path_separator.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/text_file.h"
#include "tambrel/driver/util.h"
#include "tambrel/trail/trail_format.h"

namespace tambrel {

namespace {

constexpr std::string_view kModule = "VerifyTrailFile";

// The line of the trail template that stands for the bodies.
constexpr std::string_view kBodyMarker = "$TRAIL_FILE_BODY";
// Lines of the verify template that are replaced; only a line of exactly this text.
constexpr std::string_view kPathPlaceholder = "$GENERIC_PATH_VARIABLE";
constexpr std::string_view kFileNamePlaceholder = "$GENERIC_FILE_NAME_VARIABLE";
// A saved part asks for this confirmation; any other saved model opens the erase dialog
// instead, which is answered by the two lines after it.
constexpr std::string_view kPartConfirmation = "~ Activate `0_std_confirm` `OK`";
constexpr std::string_view kEraseSelection = "~ Activate `file_erase` `sel_list`";
constexpr std::string_view kEraseConfirmation = "~ Activate `file_erase` `OK`";
constexpr std::string_view kPartExtension = ".prt";
// Read back as a separator by the CAD system in a trail's path, whatever the platform's
// own separator is. Where it is the platform's own, it is no other character.
constexpr char kCadSeparator = '\\';
constexpr bool kCadSeparatorIsForeign = kCadSeparator != common::kPathSeparator;

}  // namespace

VerifyTrailFile::VerifyTrailFile(std::string verifyTemplate, std::string trailTemplate, std::string outputFile)
    : verifyTemplate_(std::move(verifyTemplate)),
      trailTemplate_(std::move(trailTemplate)),
      outputFile_(std::move(outputFile)) {
  output_.open(outputFile_, std::ios::out | std::ios::trunc);
}

void VerifyTrailFile::writeOutput(std::string_view line) {
  output_ << line << '\n';
  output_.flush();
}

bool VerifyTrailFile::addTrailFileBody(const std::string& modelPath) {
  constexpr std::string_view kFunction = "addTrailFileBody";
  TextFile body;
  if (!body.open(verifyTemplate_)) {
    logToBoth(VerifyLog, kModule, kFunction, "Could not open the template file: " + verifyTemplate_, FatalError);
    return false;
  }
  if (!good()) {
    logToBoth(VerifyLog, kModule, kFunction, "Could not open the output file: " + outputFile_, Error);
    return false;
  }
  if (kCadSeparatorIsForeign && modelPath.find(kCadSeparator) != std::string::npos) {
    logToBoth(VerifyLog, kModule, kFunction,
              modelPath + " cannot be named in a trail file: the CAD system would read the backslash in its path as "
                          "a separator.",
              Error);
    return false;
  }
  std::string fileName;
  fileNameOf(modelPath, fileName);
  std::string plainName;
  if (!Util::stripIteration(fileName, plainName)) {
    logToBoth(VerifyLog, kModule, kFunction, "File name could not be stripped of iteration in order to save.", Error);
    return false;
  }
  std::string quotedPath;
  doubleBackslashes(modelPath, quotedPath);
  // The model's own file name tells a part; a directory named like one does not.
  const bool isPart = fileName.find(kPartExtension) != std::string::npos;

  int pathLines = 0;
  std::string line;
  while (body.readLine(line, kMaxTrailLineLength) != TextFile::Line::kNone) {
    if (line.empty()) continue;
    if (line == kPathPlaceholder) {
      ++pathLines;
      writeOutput(" `" + quotedPath + "`");
    } else if (line == kFileNamePlaceholder) {
      writeOutput(plainName);
    } else if (line == kPartConfirmation && !isPart) {
      writeOutput(kEraseSelection);
      writeOutput(kEraseConfirmation);
    } else {
      writeOutput(line);
    }
  }
  if (pathLines != 1) {
    logToBoth(VerifyLog, kModule, kFunction, "Generic file name placeholders not found in template file", Error);
    return false;
  }
  return true;
}

bool VerifyTrailFile::writeTrailHead() {
  TextFile frame;
  if (!frame.open(trailTemplate_) || !good()) return false;
  std::string line;
  while (frame.readLine(line, kMaxTrailLineLength) != TextFile::Line::kNone) {
    if (line == kBodyMarker) return true;
    writeOutput(line);
  }
  return false;
}

bool VerifyTrailFile::writeTrailTail(bool closeOutput) {
  TextFile frame;
  if (!frame.open(trailTemplate_) || !good()) return false;
  bool afterMarker = false;
  std::string line;
  while (frame.readLine(line, kMaxTrailLineLength) != TextFile::Line::kNone) {
    if (afterMarker) {
      writeOutput(line);
    } else if (line == kBodyMarker) {
      afterMarker = true;
    }
  }
  if (closeOutput) output_.close();
  return afterMarker;
}

void VerifyTrailFile::writeLine(std::string_view text) {
  if (output_.is_open()) writeOutput(text);
}

void VerifyTrailFile::doubleBackslashes(std::string_view text, std::string& result) {
  result.clear();
  for (char c : text) {
    result += c;
    if (c == common::kPathSeparator) result += c;
  }
}

void VerifyTrailFile::fileNameOf(std::string_view path, std::string& result) {
  const std::size_t separator = path.rfind(common::kPathSeparator);
  result = separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace tambrel

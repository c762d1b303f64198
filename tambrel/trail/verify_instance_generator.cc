/*
 * Turns a list file of model paths into a trail file through the trail file creator: the whole
 * list in batch mode, otherwise only its first path. The creator's success becomes 0 and its
 * failure 1.
 */
#include "tambrel/trail/verify_instance_generator.h"

#include "tambrel/driver/text_file.h"
#include "tambrel/trail/trail_file_creator.h"
#include "tambrel/trail/trail_format.h"

namespace tambrel::VerifyInstanceGenerator {

int generateTrailFile(const std::string& listFile, const std::string& trailFile, const std::string& trailTemplate,
                      const std::string& verifyTemplate, bool batch) {
  if (listFile.empty() || trailFile.empty()) return 1;
  TextFile list;
  if (!list.open(listFile)) return 1;
  if (batch) return TrailFileCreator::createBatchTrailFile(list, trailFile, trailTemplate, verifyTemplate) ? 0 : 1;
  std::string modelPath;
  list.readLine(modelPath, kMaxTrailLineLength);
  // Only the first line is used; when it is empty, 0 is returned without creating a trail file.
  if (modelPath.empty()) return 0;
  return TrailFileCreator::createTrailFile(modelPath, trailFile, trailTemplate, verifyTemplate) ? 0 : 1;
}

}  // namespace tambrel::VerifyInstanceGenerator

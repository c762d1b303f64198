// Designator: adds, sets and designates the parameters of one open model through the
// adapter client, logging each action; a failing action is logged and the others go on.
#pragma once

#include <string>
#include <vector>

#include "common/cad_member.h"
#include "tambrel/client/cad_adapter_client.h"

namespace tambrel {

class Designator {
 public:
  // Creates parameter `name`; true when the client did. False without a message when
  // client or member is null or `file` is empty.
  static bool addParameter(client::CADAdapterClient* client, const common::CadMember* member,
                           const std::string& name, const std::string& file);
  // Gives `name` its value; true when the client did (false also for the null
  // arguments above).
  static bool setParameter(client::CADAdapterClient* client, const common::CadMember* member,
                           const std::string& name, const std::string& value, const std::string& file);
  // Designates `name`; true when the client did (false also for the null arguments).
  static bool designateParameter(client::CADAdapterClient* client, const common::CadMember* member,
                                 const std::string& name, const std::string& file);

  // Adds, sets and designates each new parameter (when `add`), then designates each name
  // of `designateNames`. A null member is opened first through the client by the file
  // name in lower case. True when every value and designation was done (a parameter that
  // cannot be added may exist already, which is only a warning); false when one of them
  // was refused (the others are still tried) or the file could not be handled. `file` null: false at once. Saving, erasing and closing are the
  // caller's.
  static bool doPerformParamActions(client::CADAdapterClient* client, common::CadMember* member,
                                    const std::vector<std::string>& designateNames,
                                    const std::vector<std::string>& newNames,
                                    const std::vector<std::string>& newValues, const char* file, bool add);
};

}  // namespace tambrel

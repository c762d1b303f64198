#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// A 32-bit token that stands for a model name between calls (the member's
// Reference). 0 stands for no name.
using ReferenceToken = std::int32_t;

// The process-wide registry of model names behind the tokens.
//
// A token, once issued, names the same text until the process ends: the name
// blocks are kept on purpose, even after every record that held the name is
// gone, because the client may hand the token back at any later call. They
// stay reachable from the registry, which is never destroyed.
//
// Single-threaded: call only from the thread that handles the automation calls.

// Returns the token for `name`, issuing one on first use: the same name always
// gives the same token, different names different tokens. An empty name gives 0.
ReferenceToken referenceFor(std::u16string_view name);

// Returns the name a token stands for; empty for 0 and for tokens this process
// never issued. The text stays valid until the process ends.
std::u16string_view modelNameFor(ReferenceToken token);

// A model name held as its token: cheap to copy and never dangling. This is
// how records keep their ModelName. A token that came from elsewhere (for
// example from the peer that issued it) is kept as it is, even when this
// process cannot name it.
class RegisteredName {
 public:
  RegisteredName() = default;  // no name

  // Registers `name`; an empty name gives no name.
  static RegisteredName fromText(std::u16string_view name) { return RegisteredName(referenceFor(name)); }
  // Keeps `token` uninterpreted.
  static RegisteredName fromReference(ReferenceToken token) { return RegisteredName(token); }

  bool present() const { return token_ != 0; }
  ReferenceToken reference() const { return token_; }
  // The name; empty when absent or when the token was not issued here.
  std::u16string_view text() const { return modelNameFor(token_); }

  bool operator==(const RegisteredName&) const = default;

 private:
  explicit RegisteredName(ReferenceToken token) : token_(token) {}

  ReferenceToken token_ = 0;
};

}  // namespace common

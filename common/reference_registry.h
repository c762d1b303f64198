#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace common {

// A 32-bit token that stands for a model name between calls (the member's
// Reference). 0 stands for no name; every token issued is positive.
using ReferenceToken = std::int32_t;

// The largest token. Tokens run from 1 to it, so a client that prints or
// compares them never meets a negative one.
inline constexpr ReferenceToken kMaxReferenceToken = std::numeric_limits<ReferenceToken>::max();

// Names behind tokens, issued in sequence from a first token on; after
// kMaxReferenceToken the sequence goes on from 1. Names are kept for the life
// of the table, and a token names the same text as long as it lives.
//
// Not thread-safe.
class ReferenceTable {
 public:
  // REQUIRES: 1 <= first (any positive token).
  explicit ReferenceTable(ReferenceToken first);
  ReferenceTable(const ReferenceTable&) = delete;
  ReferenceTable& operator=(const ReferenceTable&) = delete;

  // The token for `name`, issued on first use: the same name always gives the
  // same token, different names different tokens. An empty name gives 0.
  ReferenceToken referenceFor(std::u16string_view name);
  // The name a token stands for; empty for 0 and for every token this table did
  // not issue. The text stays valid as long as the table.
  std::u16string_view modelNameFor(ReferenceToken token) const;

 private:
  ReferenceToken first_;
  // Token first_ + n (wrapped) names names_[n]. A deque never moves its
  // elements, so the index can key on views into them.
  std::deque<std::u16string> names_;
  std::unordered_map<std::u16string_view, ReferenceToken> tokens_;
};

// The first token of this process: the same on every call, positive, and drawn
// at random (mixed with the process id and the clocks) when first asked for, so
// that the tokens of two processes, a server and the one that replaced it
// included, practically never meet. A token kept from an earlier process then
// names nothing here instead of another model.
ReferenceToken processReferenceBase();

// The process-wide registry of model names behind the tokens, a ReferenceTable
// that starts at processReferenceBase().
//
// A token, once issued, names the same text until the process ends: the name
// blocks are kept on purpose, even after every record that held the name is
// gone, because the client may hand the token back at any later call. They
// stay reachable from the registry, which is never destroyed.
//
// Single-threaded: call only from the thread that handles the automation calls.

// ReferenceTable::referenceFor on the process's registry.
ReferenceToken referenceFor(std::u16string_view name);

// ReferenceTable::modelNameFor on the process's registry: empty for 0 and for
// tokens this process never issued (one kept from an earlier process among
// them). The text stays valid until the process ends.
std::u16string_view modelNameFor(ReferenceToken token);

// A model name held as its token: cheap to copy and never dangling. This is
// how records keep their ModelName. A token that came from elsewhere (for
// example from the peer that issued it, or from an earlier process) is kept as
// it is, even when this process cannot name it.
class RegisteredName {
 public:
  RegisteredName() = default;  // no name

  // Registers `name`; an empty name gives no name.
  static RegisteredName fromText(std::u16string_view name) { return RegisteredName(referenceFor(name)); }
  // Keeps `token` uninterpreted.
  static RegisteredName fromReference(ReferenceToken token) { return RegisteredName(token); }

  // A token is held (which this process may or may not be able to name).
  bool present() const { return token_ != 0; }
  // A token is held that this process never issued, so it names no model here.
  bool foreign() const { return present() && text().empty(); }
  ReferenceToken reference() const { return token_; }
  // The name; empty when absent or when the token was not issued here.
  std::u16string_view text() const { return modelNameFor(token_); }

  bool operator==(const RegisteredName&) const = default;

 private:
  explicit RegisteredName(ReferenceToken token) : token_(token) {}

  ReferenceToken token_ = 0;
};

}  // namespace common

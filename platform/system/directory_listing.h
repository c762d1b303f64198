// The names in one directory, read one at a time without a look-up per name: a tool that
// lists a directory of hundreds of models for every model must not pay for more.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ktsys {

class DirectoryListing {
 public:
  // Opens directory for listing; opened() tells whether it could be (an empty name, a
  // file or a missing directory cannot).
  explicit DirectoryListing(const std::string& directory);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  bool opened() const;
  // Moves to the next entry, in the order the file system gives them, leaving out "."
  // and ".."; false at the end, and at once when the directory could not be opened.
  bool next();
  // The name of the entry next() moved to, without the directory; valid until next()
  // is called again. REQUIRES: the last next() returned true.
  std::string_view name() const;
  // Whether that entry is a regular file as a look-up by its name finds it: a link
  // counts as what it names, a link to nothing is none. Answered from the listing
  // itself unless the entry is a link (or the file system does not say what an entry
  // is). REQUIRES: the last next() returned true.
  bool isRegularFile() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ktsys

// Opening files the careful way the tools need: never waiting for a FIFO's other end or
// a device, reading regular files only where a text is expected, and creating a file in
// a directory others may share without following a link planted at its name.
#pragma once

#include <cstdio>
#include <string>

namespace ktsys {

// Whether path can be opened for reading (without waiting, whatever it is: a directory
// too).
bool canOpenForReading(const std::string& path);

// path opened for reading, as a stream, when it is a regular file; null otherwise (also
// for a FIFO or a device, which are not waited on).
std::FILE* openRegularFileForReading(const std::string& path);

// Creates path or empties it and opens it for appending writes (two streams on one file
// add to each other's lines instead of overwriting them); null when that cannot be done,
// also for a FIFO without a reader, which is not waited on. Made readable by all,
// writable by its owner.
std::FILE* createForAppending(const std::string& path);

// Creates path or empties it for writing, readable and writable by its owner only; a
// link at path makes it fail instead of being followed. Null on failure.
std::FILE* createOwnFileNoFollow(const std::string& path);

// The next byte of a stream that only the calling thread reads, or EOF: without taking
// the stream's lock for every byte.
inline int nextByte(std::FILE* file) {
#ifdef _WIN32
  return _getc_nolock(file);
#else
  return getc_unlocked(file);
#endif
}

}  // namespace ktsys

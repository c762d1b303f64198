/*
 * Ignores SIGPIPE so that a write to a pipe with no reader returns EPIPE.
 */
#include "platform/system/broken_pipe.h"

#include <csignal>

namespace ktsys {

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace ktsys

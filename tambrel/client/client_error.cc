/*
 * Formats the printf-style message of ClientError and of each error class generated from
 * TAMBREL_CLIENT_ERRORS. Every constructor and SetMessage collect their arguments and hand them to
 * format, which sizes the text, writes it and cuts it to length.
 */
#include "tambrel/client/client_error.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tambrel::client {

ClientError::ClientError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  this->format(format, args);
  va_end(args);
}

ClientError::~ClientError() = default;

void ClientError::SetMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  this->format(format, args);
  va_end(args);
}

void ClientError::format(const char* format, va_list args) {
  // Measure first, so that no fixed buffer is needed; then keep at most the limit.
  va_list measure;
  va_copy(measure, args);
  // A null buffer of size zero only measures. The copy is spent here, so args stays usable for the
  // real write below.
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed <= 0) {
    message_.clear();
    return;
  }
  // The extra byte holds the terminating null that vsnprintf writes.
  std::string text(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  // A 1100-byte text keeps only its first 1023 bytes.
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(needed), kMaxMessageLength));
  message_ = std::move(text);
}

#define TAMBREL_CLIENT_ERROR(Name)              \
  Name::Name(const char* format, ...) {         \
    va_list args;                               \
    va_start(args, format);                     \
    this->format(format, args);                 \
    va_end(args);                               \
  }

TAMBREL_CLIENT_ERRORS(TAMBREL_CLIENT_ERROR)

}  // namespace tambrel::client

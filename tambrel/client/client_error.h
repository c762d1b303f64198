// The errors every operation of the adapter client throws: ClientError and one class per
// operation family. They are thrown by value and caught as ClientError by reference.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace tambrel::client {

// The longest message an error keeps, in bytes; a longer formatted text is cut there.
inline constexpr std::size_t kMaxMessageLength = 1023;

// Deliberately not derived from std::exception: callers catch it by its own type.
class ClientError {
 public:
  // Formats the message printf-style. Outside text must be an argument, never `format`.
  explicit ClientError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  ClientError(const ClientError&) = default;
  ClientError& operator=(const ClientError&) = default;
  virtual ~ClientError();

  // The message; empty when there is none.
  virtual const std::string& Message() const { return message_; }

  // Replaces the message, formatted as by the constructor (the out error of TryOpen).
  void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  ClientError() = default;
  void format(const char* format, va_list args);

 private:
  std::string message_;
};

// Each class adds nothing but its type.
#define TAMBREL_CLIENT_ERROR(Name)                                            \
  class Name : public ClientError {                                           \
   public:                                                                    \
    explicit Name(const char* format, ...) __attribute__((format(printf, 2, 3))); \
  };

TAMBREL_CLIENT_ERROR(ConstructionError)
TAMBREL_CLIENT_ERROR(InitializationError)
TAMBREL_CLIENT_ERROR(OpenError)
TAMBREL_CLIENT_ERROR(AttributeError)
TAMBREL_CLIENT_ERROR(LoadPointError)
TAMBREL_CLIENT_ERROR(CloseError)
TAMBREL_CLIENT_ERROR(RelationshipError)
TAMBREL_CLIENT_ERROR(StartFileError)
TAMBREL_CLIENT_ERROR(RestartError)
TAMBREL_CLIENT_ERROR(ExitError)
TAMBREL_CLIENT_ERROR(EraseError)
TAMBREL_CLIENT_ERROR(DesignateError)
TAMBREL_CLIENT_ERROR(SaveError)
TAMBREL_CLIENT_ERROR(CreateAttributeError)
TAMBREL_CLIENT_ERROR(SetAttributeError)

#undef TAMBREL_CLIENT_ERROR

}  // namespace tambrel::client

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

// The fifteen error classes, listed once for their declarations and definitions.
#define TAMBREL_CLIENT_ERRORS(X) \
  X(ConstructionError) \
  X(InitializationError) \
  X(OpenError) \
  X(AttributeError) \
  X(LoadPointError) \
  X(CloseError) \
  X(RelationshipError) \
  X(StartFileError) \
  X(RestartError) \
  X(ExitError) \
  X(EraseError) \
  X(DesignateError) \
  X(SaveError) \
  X(CreateAttributeError) \
  X(SetAttributeError)

// Each class adds nothing but its type.
#define TAMBREL_CLIENT_ERROR(Name)                                            \
  class Name : public ClientError {                                           \
   public:                                                                    \
    explicit Name(const char* format, ...) __attribute__((format(printf, 2, 3))); \
  };

TAMBREL_CLIENT_ERRORS(TAMBREL_CLIENT_ERROR)

#undef TAMBREL_CLIENT_ERROR

}  // namespace tambrel::client

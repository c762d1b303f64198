// Result codes of the automation runtime: the 32-bit HRESULT and the standard values the
// system relies on. Native errors are turned into HRESULTs in one place (hresultFromErrno).
#pragma once

#include <cstdint>

#if defined(_WIN32)
// The platform's own types and codes; the build adds what the platform lacks.
#include "platform/automation/windows/com_headers.h"
#else
using HRESULT = std::int32_t;
#endif

// An HRESULT from its 32 bits as written in hexadecimal.
constexpr HRESULT makeHresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

#if defined(_WIN32)
inline constexpr HRESULT HRESULT_ERROR_BADDB = makeHresult(0x800703F1);
#else
using LONG = std::int32_t;   // the automation "long": 32 bits on every platform
using ULONG = std::uint32_t;
using BOOL = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = makeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = makeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = makeHresult(0x80004003);
inline constexpr HRESULT E_FAIL = makeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = makeHresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = makeHresult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = makeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = makeHresult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = makeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = makeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = makeHresult(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = makeHresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = makeHresult(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = makeHresult(0x80040152);
inline constexpr HRESULT CO_E_NOTINITIALIZED = makeHresult(0x800401F0);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = makeHresult(0x80080005);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = makeHresult(0x800401FD);
inline constexpr HRESULT RPC_E_DISCONNECTED = makeHresult(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = makeHresult(0x80010105);
inline constexpr HRESULT RPC_E_INVALID_DATA = makeHresult(0x8001010F);
inline constexpr HRESULT RPC_E_WRONG_THREAD = makeHresult(0x8001010E);
inline constexpr HRESULT RPC_E_CHANGED_MODE = makeHresult(0x80010106);
inline constexpr HRESULT RPC_E_CALL_REJECTED = makeHresult(0x80010001);
inline constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = makeHresult(0x8001010A);
inline constexpr HRESULT RPC_E_TIMEOUT = makeHresult(0x8001011F);
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = makeHresult(0x800706BA);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = makeHresult(0x8002802B);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = makeHresult(0x80020006);
inline constexpr HRESULT HRESULT_ERROR_BADDB = makeHresult(0x800703F1);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
#endif

namespace automation {
// Maps an errno value to the HRESULT a caller sees (access problems, missing files,
// and the generic failure for everything else).
HRESULT hresultFromErrno(int error);
}  // namespace automation

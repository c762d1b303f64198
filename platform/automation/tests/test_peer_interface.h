// The interfaces of the test peer: a second server process that receives members,
// keeps them, calls back into its client and tells about itself.
#pragma once

#include "karvo/interfaces/co_cad_member.h"
#include "platform/automation/interface.h"

// Each M entry gives a number, a name, a help string and the typed parameters. ITestPeer's
// CallBack passes its depth and result pointer straight to this Ping, so the client's own object
// is called from inside the peer's call.
#define TEST_IPEERCALLBACK_METHODS(M) M(1, Ping, "Answers depth plus what deeper calls answered", (LONG, depth), (LONG*, result))

// Deriving from IDispatch makes the interface dual, so its operations follow IDispatch's four
// slots. It is declared before ITestPeer because ITestPeer's CallBack takes it as a parameter.
AUTOMATION_INTERFACE(IPeerCallback, IDispatch, "5E0B6A51-7C2D-4E8F-9A10-2B3C4D5E6F70", "IPeerCallback Interface",
                     TEST_IPEERCALLBACK_METHODS)

#define TEST_ITESTPEER_METHODS(M)                                                                     \
  M(1, FillMember, "Sets a member's name and type", (ICoCADMember*, member), (BSTR, name), (LONG, type)) \
  M(2, Keep, "Keeps a reference to a member", (ICoCADMember*, member))                                \
  M(3, Drop, "Releases the kept member")                                                              \
  M(4, ReadKeptName, "Reads the kept member's name", (BSTR*, name))                                   \
  M(5, CallBack, "Calls the callback's Ping", (IPeerCallback*, callback), (LONG, depth), (LONG*, result)) \
  M(6, ProcessId, "Tells the server's process id", (LONG*, pid))                                      \
  M(7, ExportCount, "Tells how many objects other processes hold", (LONG*, count))                    \
  M(8, Echo, "Returns its text", (BSTR, text), (BSTR*, echoed))                                     \
  M(9, HeapInUse, "Tells how many bytes the server's heap has in use", (LONG*, bytes))             \
  M(10, CallerId, "Tells which process made this call", (LONG*, pid))

AUTOMATION_INTERFACE(ITestPeer, IDispatch, "5E0B6A51-7C2D-4E8F-9A10-2B3C4D5E6F71", "ITestPeer Interface",
                     TEST_ITESTPEER_METHODS)

inline constexpr CLSID CLSID_TestPeer = automation::guid("5E0B6A51-7C2D-4E8F-9A10-2B3C4D5E6F72");

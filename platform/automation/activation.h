// Entering the apartment, publishing class objects and finding them: the runtime calls
// servers and clients make. A client's CoGetClassObject connects to the server that
// publishes the class, or starts the registry's LocalServer32 program for it with
// "-Embedding" and waits a bounded time for it to publish the class.
#pragma once

#include "platform/automation/unknown.h"

#if defined(_WIN32)
#include "platform/automation/windows/com_headers.h"  // the platform's own activation
#else
using DWORD = std::uint32_t;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Enters a single-threaded apartment on the calling thread (S_FALSE when already in one).
HRESULT CoInitialize(void* reserved);
// Leaves it; the last call closes its connections and releases its exported objects.
void CoUninitialize();

// Publishes a class object for other processes (local server, multiple use).
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// The class object of clsid, from this process or from a local server (started on
// demand). Fails with REGDB_E_CLASSNOTREG when no server is registered for the class,
// CO_E_SERVER_EXEC_FAILURE when the server cannot be started or does not publish the
// class in time, CO_E_NOTINITIALIZED outside an apartment.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// The class a program identifier ("SpecificCADAdapter.ProEngineer") names in the
// registry: REGDB_E_CLASSNOTREG when it names none (or not a valid CLSID).
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);
// CoGetClassObject, then CreateInstance on the class object.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
#endif

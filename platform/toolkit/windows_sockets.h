// Windows only: the platform's sockets, started once for the whole process.
#pragma once

namespace toolkit {

// Starts the platform's socket library (WSAStartup) the first time it is called
// and answers whether that worked; later calls only answer. Never undone: the
// library ends with the process.
bool startWindowsSockets();

}  // namespace toolkit

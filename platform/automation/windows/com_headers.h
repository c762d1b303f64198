// The platform's COM and automation headers, included once with the settings the
// project needs: no min/max macros, no GDI names (ERROR), and no "interface" keyword
// macro leaking beyond what the headers themselves use.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef NOGDI
#define NOGDI
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <unknwn.h>

// ISpecificCADAdapter: the adapter's default interface, through which a client starts
// the CAD system, opens models and reads, lists and changes them.
#pragma once

#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/co_cad_member.h"
#include "karvo/interfaces/co_cad_member_list.h"
#include "platform/automation/interface.h"

// Each entry is M(number, name, help text, parameters...). The number becomes the operation's
// DISPID. Entries follow IDispatch's seven slots in order, so the slot is the number plus 6:
// Initialized (8) sits in slot 14. Each parameter is a (type, name) pair. In the type library a
// LONG* or BSTR* is written as [out] and an interface pointer as [in], so Open's file_info and
// GetMemberChildren's children are objects the caller supplies. Inserting or reordering an entry
// moves the slot of every later operation.
#define KARVO_ISPECIFICCADADAPTER_METHODS(M)                                                          \
  M(1, Init, "Initializes the CAD system", (BSTR, loadpoint))                                         \
  M(2, Open, "Opens a file and retrieves basic information", (BSTR, filename), (ICoCADMember*, file_info)) \
  M(3, Close, "Closes the current file")                                                              \
  M(4, GetAttributes, "Retrieves attributes from a file", (BSTR, filename),                           \
    (ICoAttributeList*, attributes))                                                                  \
  M(5, GetChildren, "Retrieves the children of a CAD document", (BSTR, filename),                     \
    (ICoCADMemberList*, children))                                                                    \
  M(6, Exit, "Exits the CAD system")                                                                  \
  M(7, Restart, "Restarts the CAD system")                                                            \
  M(8, Initialized, "Determines if a CAD system is initialized", (LONG, cadsystem), (LONG*, Initialized)) \
  M(9, TestIn, "method TestIn")                                                                       \
  M(10, TestOut, "method TestOut")                                                                    \
  M(11, SetStartFile, "sets the start file for the CAD system", (BSTR, startfile))                    \
  M(12, OpenMember, "Opens a file using the specified CAD member object", (ICoCADMember*, file))       \
  M(13, GetMemberChildren, "Retrieves the children of a CAD document", (ICoCADMember*, parent),       \
    (ICoCADMemberList*, children))                                                                    \
  M(14, Erase, "method Erase")                                                                        \
  M(15, DesignateParameter, "Designate a parameter", (ICoCADMember*, member), (BSTR, parameter_name))  \
  M(16, Save, "Save the currently open model to disk", (ICoCADMember*, member))                       \
  M(17, CreateParameter, "Create a parameter", (ICoCADMember*, member), (BSTR, name))                 \
  M(18, SetParameterValue, "Set a parameter value", (ICoCADMember*, member), (BSTR, name), (BSTR, value))

// Deriving from IDispatch makes the interface dual in the type library, and the help text is
// written exactly as given. The karvo type library names this as the default interface of the
// PROEAdapter class, beside IWatchdogClient.
AUTOMATION_INTERFACE(ISpecificCADAdapter, IDispatch, "2B9C8FC9-7225-47BA-A26E-711F0242A287",
                     "ISpecificCADSystem Interface", KARVO_ISPECIFICCADADAPTER_METHODS)

// IGenericCADAdapter: the generic CAD adapter, an outside server through which a batch
// client drives a CAD system by its id; it forwards each call to the adapter of that
// CAD system. No type library of the system describes it: callers bind by slot, so the
// list below fixes the slot of every operation (slot 7 onwards, after IDispatch's seven)
// and each operation's DISPID is its slot minus 6. The unused slots (13, 15, 16, 18, 19,
// 20) are declared with neutral names so that every later operation keeps its slot.
#pragma once

#include "karvo/interfaces/co_attribute_list.h"
#include "karvo/interfaces/co_cad_member.h"
#include "karvo/interfaces/co_cad_member_list.h"
#include "platform/automation/guid.h"
#include "platform/automation/interface.h"

#define KARVO_IGENERICCADADAPTER_METHODS(M)                                                           \
  M(1, InitCADSystems, "Initializes the CAD systems")                                                  \
  M(2, InitCADSystem, "Initializes one CAD system", (LONG, cadsystem))                                 \
  M(3, Open, "Opens a file and retrieves basic information", (BSTR, filename), (ICoCADMember*, file_info)) \
  M(4, Close, "Closes a file", (BSTR, filename))                                                       \
  M(5, GetAttributes, "Retrieves attributes from a file", (BSTR, filename),                            \
    (ICoAttributeList*, attributes))                                                                   \
  M(6, Exit, "Exits the CAD systems")                                                                  \
  M(7, Reserved13, "Not used")                                                                         \
  M(8, Restart, "Restarts the CAD systems")                                                            \
  M(9, Reserved15, "Not used")                                                                         \
  M(10, Reserved16, "Not used")                                                                        \
  M(11, SetLoadPoint, "Sets the loadpoint", (BSTR, loadpoint))                                         \
  M(12, Reserved18, "Not used")                                                                        \
  M(13, Reserved19, "Not used")                                                                        \
  M(14, Reserved20, "Not used")                                                                        \
  M(15, SetStartFile, "Sets the start file of a CAD system", (LONG, cadsystem), (BSTR, startfile))     \
  M(16, OpenMember, "Opens a file using the specified CAD member object", (ICoCADMember*, file))        \
  M(17, GetMemberChildren, "Retrieves the children of a CAD document", (ICoCADMember*, parent),        \
    (ICoCADMemberList*, children))                                                                     \
  M(18, Erase, "Erases a file from the CAD session", (BSTR, filename))                                 \
  M(19, DesignateParameter, "Designate a parameter", (ICoCADMember*, member), (BSTR, parameter_name))   \
  M(20, Save, "Save the currently open model to disk", (ICoCADMember*, member))                        \
  M(21, CreateParameter, "Create a parameter", (ICoCADMember*, member), (BSTR, name))                  \
  M(22, SetParameterValue, "Set a parameter value", (ICoCADMember*, member), (BSTR, name), (BSTR, value))

AUTOMATION_INTERFACE(IGenericCADAdapter, IDispatch, "AEDE4A47-4D27-43B6-AFFE-51D43B45BFA9",
                     "IGenericCADAdapter Interface", KARVO_IGENERICCADADAPTER_METHODS)

namespace karvo {

// The class under which the generic CAD adapter server offers IGenericCADAdapter.
inline constexpr CLSID CLSID_GenericCADAdapter = automation::guid("3A21E3B5-E1C4-4E37-873F-2E0DFA27A24E");

}  // namespace karvo

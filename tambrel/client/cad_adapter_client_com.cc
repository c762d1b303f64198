/*
 * Implements the adapter client over COM. Each operation turns its arguments into BSTRs and
 * factory-made COM objects, makes its adapter call through callAdapter, and turns a failed HRESULT
 * into the matching ClientError subclass. When an answer shows the server process has gone,
 * callAdapter drops the adapter and marks it lost. The next call then asks the factory for a new
 * adapter and replays setup_ into it before going on. Calls that change the adapter's state
 * (loadpoint, start files, CAD system starts, exit) are recorded into setup_ only after the
 * adapter accepted them.
 */
#include "tambrel/client/cad_adapter_client_com.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "common/cad_vocabulary.h"
#include "common/text.h"
#include "tambrel/client/bstr_text.h"
#include "tambrel/driver/util.h"

namespace tambrel::client {
namespace {

// A NUL-terminated copy of a text for a message argument ("(null)" when absent).
std::string arg(OptionalText text) { return std::string(shown(text)); }

// The answers of a call whose server process has gone.
bool serverHasGone(HRESULT hr) { return hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE; }

}  // namespace

// Builds the factory here and delegates. Running out of memory becomes a null factory, so the
// delegated constructor reports it as a ConstructionError instead of letting bad_alloc escape.
CADAdapterClientCOM::CADAdapterClientCOM() : CADAdapterClientCOM([] {
  try {
    return std::make_unique<COMFactory>();
  } catch (const std::bad_alloc&) {
    return std::unique_ptr<COMFactory>();
  }
}()) {}

CADAdapterClientCOM::CADAdapterClientCOM(std::unique_ptr<COMFactory> factory) : factory_(std::move(factory)) {
  if (!factory_) throw ConstructionError("Error creating COM factory when creating adapter client");
  // On a failed CreateAdapter the slot is emptied, so no adapter from the failed attempt is kept
  // before the throw.
  if (FAILED(factory_->CreateAdapter(adapter_.put()))) {
    adapter_.reset();
    throw ConstructionError("Error connecting to generic CAD adapter");
  }
}

CADAdapterClientCOM::~CADAdapterClientCOM() = default;

// Runs one adapter call, reconnecting first if an earlier call lost the server. A disconnect
// answer empties the slot and sets lost_, but the HRESULT is still returned. So this call's caller
// still throws, and only the next call reconnects.
template <class Call>
HRESULT CADAdapterClientCOM::callAdapter(Call call) {
  if (lost_) {
    // If reconnecting fails, its HRESULT stands in for the call's, and lost_ stays set for the
    // next attempt.
    if (const HRESULT hr = reactivate(); FAILED(hr)) return hr;
  }
  // An adapter slot left empty by a factory that reported success fails like a refusal.
  if (!adapter_) return E_POINTER;
  const HRESULT hr = call(adapter_.get());
  if (serverHasGone(hr)) {
    adapter_.reset();
    lost_ = true;
  }
  return hr;
}

// Installs the new adapter only after setup_ replayed into it without error. Callers therefore
// never reach an adapter lacking the loadpoint, start files or started systems. On any failure
// adapter_ stays empty and lost_ stays true.
HRESULT CADAdapterClientCOM::reactivate() {
  automation::ComPtr<IGenericCADAdapter> adapter;
  HRESULT hr = factory_->CreateAdapter(adapter.put());
  if (FAILED(hr)) return hr;
  if (!adapter) return E_POINTER;
  // A new adapter that did not take the setup is dropped; the next call tries again.
  if (FAILED(hr = setup_.replay(*adapter.get()))) return hr;
  adapter_ = std::move(adapter);
  lost_ = false;
  return S_OK;
}

// Answers false without any call when hasAdapter() says no. Otherwise a refusal throws, and an
// accepted start is recorded for replay.
bool CADAdapterClientCOM::InitCADSystem(std::int32_t cadSystemId) {
  if (!hasAdapter()) return false;
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->InitCADSystem(cadSystemId); })))
    throw InitializationError("Error initializing cadsystemm, id = %d", static_cast<int>(cadSystemId));
  setup_.cadSystemInitialized(cadSystemId);
  return true;
}

bool CADAdapterClientCOM::InitCADSystems() {
  // There is no hasAdapter() check here, so an empty slot goes through callAdapter and its failure
  // throws InitializationError.
  if (FAILED(callAdapter([](IGenericCADAdapter* a) { return a->InitCADSystems(); })))
    throw InitializationError("Error initializing CAD systems");
  setup_.cadSystemsInitialized();
  return true;
}

// Shared body of Open and TryOpen. A null openFailed means Open, which throws on a refusal.
// Otherwise the refusal is reported through *openFailed and *error, and the member is still built.
// Failures to check or convert the name, to create the object or to read it back always throw.
std::unique_ptr<common::CadMember> CADAdapterClientCOM::open(OptionalText fileName, bool* openFailed,
                                                             ClientError* error) {
  // The name, or "(null)", is built before any check so that every message can use it.
  const std::string name = arg(fileName);
  // Bytes that are not UTF-8 would cross as '?' and could name another existing file.
  if (fileName && !common::isWellFormedUtf8(*fileName))
    throw OpenError("Error opening file named %s: the name is not UTF-8 text and cannot be passed on unchanged",
                    name.c_str());
  const automation::Bstr file = toBstr(fileName);
  // An absent name also converts to a null BSTR, so it ends here with the allocation message.
  if (file.isNull()) throw OpenError("Error allocating string memory when opening %s", name.c_str());
  automation::ComPtr<ICoCADMember> object;
  if (FAILED(factory_->CreateMember(object.put())) || !object)
    throw OpenError("Error creating CAD member object when opening %s", name.c_str());
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->Open(file.get(), object.get()); }))) {
    if (!openFailed) throw OpenError("Error opening file named %s", name.c_str());
    *openFailed = true;
    error->SetMessage("Error opening file named %s", name.c_str());
  }
  // The member is read back from the object whether or not the adapter accepted the open.
  std::unique_ptr<common::CadMember> member = MemberFromCOM(object.get());
  if (!member) throw OpenError("Error accessing CAD member object when opening file %s", name.c_str());
  return member;
}

std::unique_ptr<common::CadMember> CADAdapterClientCOM::TryOpen(OptionalText fileName, bool& openFailed,
                                                                ClientError& error) {
  // Cleared first, so a true value reports this call's refusal only.
  openFailed = false;
  return open(fileName, &openFailed, &error);
}

std::unique_ptr<common::CadMember> CADAdapterClientCOM::Open(OptionalText fileName) {
  return open(fileName, nullptr, nullptr);
}

void CADAdapterClientCOM::OpenMember(const common::CadMember& member) {
  automation::ComPtr<ICoCADMember> object;
  MemberToCOM(member, object);
  if (!object) throw OpenError("Error constructing CAD member object when opening %s", member.FileName.c_str());
  // The object built from the caller's member is passed as is; nothing is read back from it.
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->OpenMember(object.get()); })))
    throw OpenError("Error opening member for file %s", member.FileName.c_str());
}

void CADAdapterClientCOM::SetLoadPoint(OptionalText loadPoint) {
  // A present text becomes a BSTR. An absent one becomes null, which is passed to the adapter and
  // recorded as null, so a replay repeats the null.
  const automation::Bstr text = toBstr(loadPoint);
  // Only exhausted memory makes a present text fail to convert; it is no client error.
  if (loadPoint && text.isNull()) throw std::bad_alloc();
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->SetLoadPoint(text.get()); })))
    throw LoadPointError("Error setting loadpoint: %s", arg(loadPoint).c_str());
  // The recorded BSTR is the one the adapter accepted, so a replay passes the same text.
  setup_.loadPointSet(text);
}

void CADAdapterClientCOM::GetAttributes(OptionalText fileName, std::vector<common::CadAttribute>& attributes) {
  const std::string name = arg(fileName);
  const automation::Bstr file = toBstr(fileName);  // an absent name is passed on as null
  automation::ComPtr<ICoAttributeList> list;
  // The list is created before the adapter call, which fills it.
  if (FAILED(factory_->CreateAttributeList(list.put())) || !list)
    throw AttributeError("Error creating attribute list for file %s", name.c_str());
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->GetAttributes(file.get(), list.get()); })))
    throw AttributeError("Error getting attributes for file %s", name.c_str());
  LONG size = 0;
  if (FAILED(list->Size(&size))) throw AttributeError("Error getting attribute list size for file %s", name.c_str());
  // Unsigned on purpose: a negative size runs until the list refuses an index.
  for (std::uint32_t index = 0; index < static_cast<std::uint32_t>(size); ++index) {
    // A name failure is thrown only after the try block, so the catch, meant for conversion and
    // push_back failures, cannot replace its message.
    bool nameFailed = false;
    try {
      common::CadAttribute attribute;
      automation::Bstr attributeName, value;
      LONG type = 0;
      if (FAILED(list->GetNameAt(static_cast<LONG>(index), attributeName.out()))) {
        nameFailed = true;
      } else {
        list->GetValueAt(static_cast<LONG>(index), value.out(), &type);  // result not tested
        attribute.Name = fromBstr(attributeName);
        attribute.Value = fromBstr(value);
        attribute.ValueType = type;
        // Attributes appended before a later failure stay in the caller's vector.
        attributes.push_back(std::move(attribute));
      }
    } catch (const std::exception&) {
      throw AttributeError("Error returning attribute for file %s", name.c_str());
    }
    if (nameFailed) throw AttributeError("Error getting attribute name for file %s", name.c_str());
  }
}

// Fills children and parent->Links from the adapter's child list. It then overwrites the parent's
// fields from the parent object as it stands after the call.
void CADAdapterClientCOM::GetChildren(common::CadMember* parent, std::vector<common::CadMember>& children) {
  if (!parent) throw RelationshipError("Error:  NULL member passed to GetChildren (%s)", "null file");
  // A copy, because parent->FileName is overwritten at the end and every message points into this
  // string.
  const std::string fileName = parent->FileName;
  const char* name = fileName.c_str();
  const automation::Bstr file = toBstr(parent->FileName);
  if (file.isNull()) throw RelationshipError("Error allocating string memory when getting children for %s", name);
  automation::ComPtr<ICoCADMember> parentObject;
  MemberToCOM(*parent, parentObject);
  if (!parentObject) throw RelationshipError("Error creating CAD member object when getting children for %s", name);
  automation::ComPtr<ICoCADMemberList> list;
  if (FAILED(factory_->CreateMemberList(list.put())) || !list)
    throw RelationshipError("Error creating CAD member list when getting children for %s", name);
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->GetMemberChildren(parentObject.get(), list.get()); })))
    throw RelationshipError("Error getting children for %s", name);
  LONG size = 0;
  if (FAILED(list->Size(&size))) throw RelationshipError("Error getting number of children for %s", name);

  // Starts empty, so the first child is kept unless its document number is still empty after the
  // fill below.
  std::string lastDocNr;
  // The index is signed here, so a negative size gives no children.
  for (LONG index = 0; index < size; ++index) {
    automation::ComPtr<ICoCADMember> childObject;
    if (FAILED(factory_->CreateMember(childObject.put())) || !childObject)
      throw RelationshipError("Error creating CAD member when getting children for %s", name);
    list->GetAt(index, childObject.get());  // result not tested
    std::unique_ptr<common::CadMember> child = MemberFromCOM(childObject.get());
    if (!child) throw RelationshipError("Error creating CAD member from object when getting children for %s", name);
    try {
      // A child without a document number gets one from Util::modelNameFromPath on its file name.
      // This happens before the link is split and before grouping compares it.
      if (child->DocNr.empty()) Util::modelNameFromPath(child->FileName, child->DocNr, true);
    } catch (const std::bad_alloc&) {
      throw RelationshipError("Error creating document number from object when getting children for %s", name);
    }
    common::CadLink link;
    try {
      link.Quantity = 0;  // a link starts with every integer 0 but IsPlaced
      link.IsInstance = child->FamilyType == common::kFamilyTypeInstance ? 1 : 0;
      link.ChildFileName = child->FileName;
      // LONG temporaries give the COM getters their own type; each starts from the link's current
      // value.
      LONG quantity = link.Quantity, suppressed = link.IsSuppressed, placed = link.IsPlaced;
      automation::Bstr linkType;
      // Results not tested: a refused getter leaves the link's starting value.
      childObject->GetQuantity(&quantity);
      childObject->GetIsSuppressed(&suppressed);
      childObject->GetIsPlaced(&placed);
      childObject->GetLinkType(linkType.out());
      link.Quantity = quantity;
      link.IsSuppressed = suppressed;
      link.IsPlaced = placed;
      link.LinkType = fromBstr(linkType);
      link.ChildCadSystem = child->CadSystem;
    } catch (const std::bad_alloc&) {
      throw RelationshipError("Error creating CAD child member from object when getting children for %s", name);
    }
    SplitDocumentNumber(link, child->DocNr);
    parent->Links.push_back(std::move(link));
    // Consecutive children with one document number give one member, one link each.
    if (child->DocNr != lastDocNr) {
      lastDocNr = child->DocNr;
      children.push_back(std::move(*child));
    }
  }

  // The parent object is read back after GetMemberChildren, and its fields replace the parent's.
  std::unique_ptr<common::CadMember> record = MemberFromCOM(parentObject.get());
  if (!record)
    throw RelationshipError("Error creating parent CAD member from object when getting children for %s", name);
  parent->Action = std::move(record->Action);
  parent->Name = std::move(record->Name);
  parent->CadSystem = std::move(record->CadSystem);
  // An empty document number from the object does not erase the parent's existing one.
  if (!record->DocNr.empty()) parent->DocNr = std::move(record->DocNr);
  parent->FamilyType = std::move(record->FamilyType);
  parent->FileName = std::move(record->FileName);
  parent->IsRoot = record->IsRoot;
  parent->PartNr = std::move(record->PartNr);
  parent->Type = record->Type;
  parent->ModelName = record->ModelName;
  parent->NotRegenerable = record->NotRegenerable;
  // Only the model name and type of the record's generic are carried over, into a fresh CadMember.
  auto generic = std::make_unique<common::CadMember>();
  generic->ModelName = record->Generic->ModelName;
  generic->Type = record->Generic->Type;
  parent->Generic = std::move(generic);
}

void CADAdapterClientCOM::Close(const common::CadMember* member) {
  // A null member throws before any conversion or call.
  if (!member) throw CloseError("Error:  attempt to close %s file", "(null)");
  const automation::Bstr file = toBstr(member->FileName);
  if (file.isNull()) throw CloseError("Error allocating string memory when closing file %s", member->FileName.c_str());
  // No adapter state is recorded, so a replay does not close anything.
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->Close(file.get()); })))
    throw CloseError("Error closing file %s", member->FileName.c_str());
}

void CADAdapterClientCOM::SetStartFile(std::int32_t cadSystemId, OptionalText startFile) {
  // An absent start file is refused outright, whereas SetLoadPoint passes an absent text on as
  // null.
  if (!startFile) throw StartFileError("Start file NULL! (%S)", L"");
  const std::string name = arg(startFile);
  if (!hasAdapter()) throw StartFileError("CAD adapter not started, could not set startfile %s", name.c_str());
  const automation::Bstr file = toBstr(startFile);
  if (file.isNull()) throw StartFileError("Could not allocate string memory when setting startfile %s", name.c_str());
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->SetStartFile(cadSystemId, file.get()); })))
    throw StartFileError("Could not set start file = %s", name.c_str());
  // Recorded only after acceptance, replacing any earlier file for this CAD system id.
  setup_.startFileSet(cadSystemId, file);
}

// Converts all ten entries in index order, so any absent entry throws, even at an index never
// sent. Example: an absent entry at index 2 throws after index 0 has already gone to CAD system 3
// and been recorded.
void CADAdapterClientCOM::SetStartFiles(const StartFiles& startFiles) {
  for (std::size_t index = 0; index < startFiles.size(); ++index) {
    const std::string name = arg(startFiles[index]);
    const automation::Bstr file = toBstr(startFiles[index]);
    if (file.isNull())
      throw StartFileError("Error allocating string memory when setting startfile %s", name.c_str());
    // Sends this entry to one CAD system id and records it only if the adapter accepted it.
    auto refused = [&](std::int32_t cadSystemId) {
      if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->SetStartFile(cadSystemId, file.get()); })))
        return true;
      setup_.startFileSet(cadSystemId, file);
      return false;
    };
    // Four entries go to the adapter; the other six are only converted.
    switch (index) {
      case 0:
        if (refused(3)) throw StartFileError("Could not set AutoCAD start file %s", name.c_str());
        break;
      case 5:
        if (refused(0)) throw StartFileError("Could not set PRO/E start file %s", name.c_str());
        break;
      case 6:
        if (refused(2)) throw StartFileError("Could not set Solidworks start file %s", name.c_str());
        break;
      case 9:
        if (refused(4)) throw StartFileError("Could not set Inventor start file %s", name.c_str());
        break;
      default:
        break;
    }
  }
}

void CADAdapterClientCOM::Restart() {
  // Nothing is recorded, so setup_ is unchanged and a replay still starts the recorded systems.
  if (FAILED(callAdapter([](IGenericCADAdapter* a) { return a->Restart(); })))
    throw RestartError("Could not restart CAD systems");
}

void CADAdapterClientCOM::Exit() {
  if (FAILED(callAdapter([](IGenericCADAdapter* a) { return a->Exit(); }))) throw ExitError("Could not exit CAD systems");
  // Recorded only after the adapter accepted the exit. From then on a replay sets the texts but
  // starts no CAD system, until new starts are recorded.
  setup_.exited();
}

void CADAdapterClientCOM::Erase(const common::CadMember& member) {
  const automation::Bstr file = toBstr(member.FileName);  // passed on even when null
  // The message names the document number, not the file name passed to the adapter.
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->Erase(file.get()); })))
    throw EraseError("Could not erase %s", member.DocNr.c_str());
}

void CADAdapterClientCOM::DesignateParameter(const common::CadMember& member, OptionalText name) {
  const std::string parameter = arg(name);
  // The connection check comes before the member object and the name are built, so a client
  // without an adapter fails first with this message.
  if (!hasAdapter())
    throw DesignateError("Error designating parameter, name = %s, because there is no CAD adapter connection.",
                         parameter.c_str());
  automation::ComPtr<ICoCADMember> object;
  MemberToCOM(member, object);
  if (!object)
    throw DesignateError("Error designating parameter, name = %s, because a CAD member object could not be created.",
                         parameter.c_str());
  const automation::Bstr text = toBstr(name);
  if (text.isNull())
    throw DesignateError("Error designating parameter, name = %s, string memory allocation error.", parameter.c_str());
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->DesignateParameter(object.get(), text.get()); })))
    throw DesignateError("Error designating parameter, name = %s", parameter.c_str());
}

void CADAdapterClientCOM::Save(const common::CadMember* member) {
  // A null member is refused before any call. After this, file points into the caller's member,
  // which this method leaves unchanged.
  if (!member) throw SaveError("File to save was NULL! (%s)", "");
  const char* file = member->FileName.c_str();
  if (!hasAdapter()) throw SaveError("The CAD adapter was not initialized when saving file %s", file);
  automation::ComPtr<ICoCADMember> object;
  MemberToCOM(*member, object);
  if (!object) throw SaveError("A CAD member object could not be created when saving file %s", file);
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->Save(object.get()); })))
    throw SaveError("Could not save file %s", file);
}

void CADAdapterClientCOM::CreateAttribute(const common::CadMember* member, OptionalText name) {
  // A null member and an absent name both give this same message.
  if (!member || !name) throw CreateAttributeError("CAD file was NULL! (%s)", "");
  // The name is known to be present here, so it can be copied directly.
  const std::string parameter(*name);
  if (!hasAdapter())
    throw CreateAttributeError("The CAD adapter was not initialized when creating attribute %s", parameter.c_str());
  automation::ComPtr<ICoCADMember> object;
  MemberToCOM(*member, object);
  if (!object)
    throw CreateAttributeError("A CAD member object could not be created when creating atttribute %s",
                               parameter.c_str());
  const automation::Bstr text = toBstr(name);
  if (text.isNull())
    throw CreateAttributeError("Could not allocate a string when creating atttribute %s", parameter.c_str());
  if (FAILED(callAdapter([&](IGenericCADAdapter* a) { return a->CreateParameter(object.get(), text.get()); })))
    throw CreateAttributeError("Could not create attribute %s", parameter.c_str());
}

void CADAdapterClientCOM::SetAttribute(const common::CadMember* member, OptionalText name, OptionalText value) {
  if (!member || !name) throw SetAttributeError("CAD file was NULL! (%s)", "");
  const std::string parameter(*name);
  if (!hasAdapter())
    throw SetAttributeError("The CAD adapter was not initialized when setting attribute %s", parameter.c_str());
  automation::ComPtr<ICoCADMember> object;
  MemberToCOM(*member, object);
  if (!object)
    throw SetAttributeError("A CAD member object could not be created when setting atttribute %s", parameter.c_str());
  const automation::Bstr nameText = toBstr(name);
  if (nameText.isNull())
    throw SetAttributeError("Could not allocate a string when setting atttribute %s", parameter.c_str());
  // An absent value also converts to null and throws the allocation message, so SetAttribute needs
  // a present value as well as a present name.
  const automation::Bstr valueText = toBstr(value);
  if (valueText.isNull())
    throw SetAttributeError("Could not allocate a string when setting atttribute %s", parameter.c_str());
  if (FAILED(callAdapter(
          [&](IGenericCADAdapter* a) { return a->SetParameterValue(object.get(), nameText.get(), valueText.get()); })))
    throw SetAttributeError("Could not set attribute %s", parameter.c_str());
}

}  // namespace tambrel::client

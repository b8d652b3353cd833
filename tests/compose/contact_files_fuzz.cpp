// Fuzz target: the input is a contact file, read as vCard and as CSV, and
// its contacts planned into a phone book and written back out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compose/contact_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto format : {orv::TContactFormat::cfVCard, orv::TContactFormat::cfCsv}) {
    const orv::TContactReadResult read = orv::ReadContacts(bytes, format);
    const orv::TImportPlan plan = orv::PlanImport({}, read.Contacts);
    orv::ReadVCards(orv::WriteVCards(plan.ToAdd));
    orv::ReadCsvContacts(orv::WriteCsvContacts(plan.ToAdd));
  }
  return 0;
}

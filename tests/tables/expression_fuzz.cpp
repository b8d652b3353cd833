// Fuzz target: the input is an xBase expression, parsed against a record
// with one field of each type and evaluated when it parses.
#include <cstddef>
#include <cstdint>

#include "tables/expression.h"
#include "tables/table_error.h"

using namespace orv::tables;

namespace {

class Record : public FieldResolver, public RecordSource {
 public:
  int FieldIndex(const std::string& name) const override {
    static const char* kNames[] = {"NAME", "SENT", "DAY", "PAGES", "MEMO"};
    for (int i = 0; i < 5; ++i)
      if (name == kNames[i]) return i;
    return -1;
  }
  ValueType FieldType(int i) const override { return FieldValue(i).type; }
  Value FieldValue(int i) const override {
    switch (i) {
      case 0: return Value::Character("Smith     ");
      case 1: return Value::Logical(true);
      case 2: return Value::Date(JulianFromYmd(2024, 3, 16));
      case 3: return Value::Numeric(12);
      default: return Value::Character(std::string(300, 'x'));
    }
  }
  bool IsDeleted() const override { return false; }
  uint32_t RecNo() const override { return 3; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Record record;
  try {
    const Expression e = Expression::Parse(std::string(reinterpret_cast<const char*>(data), size), &record);
    const Value v = e.Evaluate(record);
    if (v.type != e.ResultType()) __builtin_trap();  // parse-time types must hold
  } catch (const TableError&) {
  }
  return 0;
}

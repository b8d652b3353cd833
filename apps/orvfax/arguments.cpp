/*
 * Splits an argument list into positionals and option values, checked against the flag and
 * valued-option sets given at construction. Has, Value and Int read the map that Parse fills, so
 * they see options only after Parse has run. A repeated option keeps its last value, and a flag is
 * stored with an empty value.
 */
#include "arguments.h"

#include <cstdlib>

namespace orv::cli {

bool TArguments::Parse(const std::vector<std::string>& args, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a == "-o") a = "--output";
    if (a.size() < 2 || a[0] != '-' || a == "-") {
      positionals_.push_back(a);
      continue;
    }
    // Every leading dash is stripped, so "-fine", "--fine" and "---fine" all name "fine"; "-o" has
    // already been rewritten to "--output" above.
    const std::string name = a.substr(a.find_first_not_of('-'));
    if (flags_.count(name)) {
      values_[name] = "";
    } else if (valued_.count(name)) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      values_[name] = args[++i];
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::optional<std::string> TArguments::Value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool TArguments::Int(const std::string& name, int& value, std::string& error) const {
  auto v = Value(name);
  if (!v) return true;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  // The range check keeps the long inside int before the cast; a flag's empty value fails here as
  // not a number.
  if (v->empty() || *end != '\0' || n < -1000000 || n > 1000000) {
    error = "--" + name + " needs a number, not \"" + *v + "\"";
    return false;
  }
  value = static_cast<int>(n);
  return true;
}

}  // namespace orv::cli

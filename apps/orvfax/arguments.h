// File: apps/orvfax/arguments.h
//
// The command-line parser every orvfax command uses. Options are "--name"
// flags or "--name VALUE" pairs ("-o" for --output); everything else is a
// positional argument. Parse() rejects unknown options with a message.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::cli {

class TArguments {
 public:
  // `flags` take no value; `valued` take the next argument as their value.
  TArguments(std::set<std::string> flags, std::set<std::string> valued)
      : flags_(std::move(flags)), valued_(std::move(valued)) {}

  // False with `error` set when an option is unknown or lacks its value.
  bool Parse(const std::vector<std::string>& args, std::string& error);

  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // The option as an integer; false with `error` set when it is not one.
  bool Int(const std::string& name, int& value, std::string& error) const;
  const std::vector<std::string>& Positionals() const { return positionals_; }

 private:
  std::set<std::string> flags_, valued_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> positionals_;
};

}  // namespace orv::cli

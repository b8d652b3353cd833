// Splits an AT command line (the text after "AT", up to CR) into commands:
// basic commands (a letter or &letter with an optional number), S-register
// commands (Sn=v, Sn?), D with its dial string (the rest of the line) and
// extended commands (+NAME, +NAME=value, +NAME?, +NAME=?) separated by ';'.
// Spaces outside double quotes are ignored, letters are taken in any case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::emu {

enum class TAtOp { Exec, Set, Query, Test };

struct TAtCommand {
  std::string name;  // "E", "&F", "S", "D", "+FCLASS" (upper case)
  TAtOp op = TAtOp::Exec;
  std::string arg;   // the number of a basic command, the value after '=', the dial string
  int reg = -1;      // S commands: the register number
};

// Returns false (with the commands parsed so far) for text that is no
// command; the modem then answers ERROR.
bool ParseAtLine(std::string_view body, std::vector<TAtCommand>& commands);

// Splits "a,b,c" into fields (quotes kept as part of a field).
std::vector<std::string> SplitArgs(std::string_view arg);
// A quoted string's contents ("" for none), or the text as it is.
std::string Unquote(std::string_view text);

}  // namespace orv::emu

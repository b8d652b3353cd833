// File: tables/engine_switches.h
//
// Engine-wide switches shared by every open table (the program sets them
// through TTableEngineEnv). `deleted` hides rows that carry the deleted mark
// from navigation; `exact` makes "=" compare whole strings.
#pragma once

#include <string>

namespace orv::tables {

struct EngineSwitches {
  bool exact = false;
  bool century = false;
  bool softSeek = false;
  bool deleted = false;
  int lockTimeout = 1;
  int memoBlockSize = 64;
  std::string dateFormat = "mm/dd/yy";
};

EngineSwitches& Switches();

}  // namespace orv::tables

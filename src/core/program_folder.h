// File: core/program_folder.h
//
// The program folder holds ORV.INI, the tables, the session logs, the scratch
// files, the "receive" folder and the user dictionary. It is, in order:
//   1. $ORVELLE_HOME when set;
//   2. the executable's folder when it holds a writable ORV.INI (portable use);
//   3. $XDG_DATA_HOME/orvelle/ (default ~/.local/share/orvelle/), created on
//      first use.
// The name always ends in '/'.
#pragma once

#include <string>

namespace orv {

std::string ProgramFolder();
std::string IniFileName();  // ProgramFolder() + "ORV.INI"

// Forgets the folder found so far (tests change $ORVELLE_HOME between cases).
void ResetProgramFolder();

// Looks up a read-only file that ships with the program ("orv.dct",
// "help/index.html"): the program folder first, then the installed data
// folder, then the build tree's generated data (the main dictionary), then
// the source tree's data folder. Empty when none has it.
std::string FindDataFile(const std::string& relativeName);

// Resolves `name` inside `folder` without regard to letter case against what
// exists ("receive", "RECEIVE", "Receive" are one folder). Returns the
// existing entry's path, or folder + name when none exists.
std::string ResolveCaseInsensitive(const std::string& folder, const std::string& name);

}  // namespace orv

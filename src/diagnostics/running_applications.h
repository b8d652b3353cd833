// File: diagnostics/running_applications.h
//
// The report's list of other running applications. Entries are a title and
// a class name, shown as "title  (class)". Where the platform names other
// programs' windows, the caller passes them; otherwise the user's own
// processes stand in: the command line as the title and the process name as
// the class.
#pragma once

#include <string>
#include <vector>

namespace orv::diagnostics {

struct TRunningApp {
  std::string Title;
  std::string ClassName;
};

// The processes under <root>/proc whose real user id is `uid`, except
// process `ownPid` (this program). Kernel threads have no command line and
// give an empty title.
std::vector<TRunningApp> UserProcesses(const std::string& root, long uid, long ownPid);

// The report's entries: titles that are blank once trimmed are dropped, the
// rest formed as title + "  (" + class + ")"; entries naming this program's
// own windows or the helpers it starts are dropped; the rest sorted
// without regard to letter case.
std::vector<std::string> RunningApplicationEntries(const std::vector<TRunningApp>& apps);

}  // namespace orv::diagnostics

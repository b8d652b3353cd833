// Fax programs reduced to scripts: a Class 1 DTE that runs T.30 itself and
// Class 2 / 2.0 DTEs that let the modem run it, each sending or receiving
// pages over a TPtyDte. They are written from the recommendations, so the
// emulator's line is proven before the program's own engines use it.
#pragma once

#include <string>
#include <vector>

#include "faximage/raster.h"
#include "pty_dte.h"

namespace orv::emu::test {

enum class TDteClass { Class1, Class2, Class20 };
const char* ClassName(TDteClass c);

struct TScriptResult {
  bool ok = false;
  std::string failure;  // what went wrong, with the last replies
  std::vector<TRasterBitmap> pages;  // received pages
  std::string remoteId;
};

// Dials and sends the pages (fine resolution).
TScriptResult SendFax(TPtyDte& dte, TDteClass c, const std::vector<TRasterBitmap>& pages, const std::string& id);
// Waits for RING, answers and receives until the sender ends the call.
TScriptResult ReceiveFax(TPtyDte& dte, TDteClass c, const std::string& id);

}  // namespace orv::emu::test

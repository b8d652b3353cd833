// File: faximage/fax_errors.h
//
// Error codes returned by the fax image engine. Engine functions return 0
// or a negative code; I/O failures are the negated system error number
// (-errno). The codes and their texts belong to the library's one table
// (base/error_codes.h, error_text.h); this header names the ones
// the OFA file layer returns.
#pragma once

#include "base/error_codes.h"

namespace orv {

// "File is not an OFA file": a bad signature, a page number beyond the page
// count, or a file that ends inside a page's data. Give up on the file.
inline constexpr int ecBadFormat = ecFaxBadFormat;

// ecBadArgument (-1002, "Bad argument passed to function") is returned for a
// call the engine cannot carry out as asked: a write on a file that is not
// open, a page beyond 65535, a line record longer than 65535 bytes.

}  // namespace orv

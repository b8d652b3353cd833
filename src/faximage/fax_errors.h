// File: faximage/fax_errors.h
//
// Error codes returned by the fax image engine. Engine functions return 0
// or a negative code; I/O failures are the negated system error number
// (-errno). The texts for the codes live in the library's error-text table.
#pragma once

namespace orv {

// "File is not an OFA file": a bad signature, a page number beyond the page
// count, or a file that ends inside a page's data. Give up on the file.
inline constexpr int ecBadFormat = -8001;

// "Bad argument passed to function": a call the engine cannot carry out as
// asked (a write on a file that is not open, a page beyond 65535, a line
// record longer than 65535 bytes). Fix the caller.
inline constexpr int ecBadArgument = -1002;

}  // namespace orv

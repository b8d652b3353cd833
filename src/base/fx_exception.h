// File: base/fx_exception.h
//
// The fax library's exceptions. Engine functions return 0 or a negative
// code; the component layer passes every result through CheckFx(), which
// raises the class mapped to a negative code and returns other codes as
// they are:
//   - a code with its own class (EBadId, EFaxTrainError, ...) raises that
//     class, derived from its group class (EOpenComm, EFax, ...), derived
//     from EFxException, with the error table's text;
//   - -8 raises std::bad_alloc;
//   - -2 .. -162 raise EInOutError with the error text (run-time I/O results
//     and the small system error numbers);
//   - any other negative code raises EFxException itself with the message
//     "Fax library exception" and code 0.
#pragma once

#include <stdexcept>
#include <string>

namespace orv {

class EFxException : public std::runtime_error {
 public:
  EFxException(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// The run-time I/O error: ErrorCode() is the positive I/O result.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

#define ORV_FX_CLASS(Name, Base)                                                   \
  class Name : public Base {                                                      \
   public:                                                                        \
    Name(const std::string& message, int code) : Base(message, code) {}           \
  };

ORV_FX_CLASS(EGeneral, EFxException)
ORV_FX_CLASS(EOpenComm, EFxException)
ORV_FX_CLASS(ESerialIO, EFxException)
ORV_FX_CLASS(EModem, EFxException)
ORV_FX_CLASS(ETrigger, EFxException)
ORV_FX_CLASS(EProtocol, EFxException)
ORV_FX_CLASS(EINI, EFxException)
ORV_FX_CLASS(EFax, EFxException)
ORV_FX_CLASS(ETapi, EFxException)

ORV_FX_CLASS(EBadArgument, EGeneral)           // -1002
ORV_FX_CLASS(EGotQuitMsg, EGeneral)            // -1003
ORV_FX_CLASS(EPortNotAssigned, EGeneral)       // -1005
ORV_FX_CLASS(EInternalError, EGeneral)         // -1006
ORV_FX_CLASS(ENotWinsock, EGeneral)            // -1009
ORV_FX_CLASS(EBadId, EOpenComm)                // -2001
ORV_FX_CLASS(EPortInUse, EOpenComm)            // -2005
ORV_FX_CLASS(EAlreadyOpen, EOpenComm)          // -2008
ORV_FX_CLASS(ENoPortSelected, EOpenComm)       // -2011
ORV_FX_CLASS(EBufferIsEmpty, ESerialIO)        // -3001
ORV_FX_CLASS(EOutputBufferFull, ESerialIO)     // -3005
ORV_FX_CLASS(EOutputBufferTooSmall, ESerialIO) // -3006
ORV_FX_CLASS(EDeviceGone, ESerialIO)           // -3010
ORV_FX_CLASS(EPortNotOpen, ESerialIO)          // -3011
ORV_FX_CLASS(ENoMoreTriggers, ETrigger)        // -5001
ORV_FX_CLASS(EBadTriggerHandle, ETrigger)      // -5002
ORV_FX_CLASS(ECancelRequested, EProtocol)      // -6005
ORV_FX_CLASS(ETimeout, EProtocol)              // -6006
ORV_FX_CLASS(ENoFilename, EProtocol)           // -6010
ORV_FX_CLASS(EFileRejected, EProtocol)         // -6011
ORV_FX_CLASS(EFaxBadFormat, EFax)              // -8001
ORV_FX_CLASS(EBadGraphicsFormat, EFax)         // -8002
ORV_FX_CLASS(EConvertAbort, EFax)              // -8003
ORV_FX_CLASS(EApiFailure, EFax)                // -8005
ORV_FX_CLASS(ENoImageLoaded, EFax)             // -8050
ORV_FX_CLASS(ENoImageBlockMarked, EFax)        // -8051
ORV_FX_CLASS(EFontFileNotFound, EFax)          // -8052
ORV_FX_CLASS(EBMPTooBig, EFax)                 // -8054
ORV_FX_CLASS(EEnhFontTooBig, EFax)             // -8055
ORV_FX_CLASS(EFaxBadMachine, EFax)             // -8060
ORV_FX_CLASS(EFaxBadModemResult, EFax)         // -8061
ORV_FX_CLASS(EFaxTrainError, EFax)             // -8062
ORV_FX_CLASS(EFaxInitError, EFax)              // -8063
ORV_FX_CLASS(EFaxBusy, EFax)                   // -8064
ORV_FX_CLASS(EFaxVoiceCall, EFax)              // -8065
ORV_FX_CLASS(EFaxDataCall, EFax)               // -8066
ORV_FX_CLASS(EFaxNoDialTone, EFax)             // -8067
ORV_FX_CLASS(EFaxNoCarrier, EFax)              // -8068
ORV_FX_CLASS(EFaxSessionError, EFax)           // -8069
ORV_FX_CLASS(EFaxPageError, EFax)              // -8070
ORV_FX_CLASS(EFaxNoAnswer, EFax)               // -8074

#undef ORV_FX_CLASS

inline constexpr const char* kFaxLibraryException = "Fax library exception";

// Raises the exception mapped to the negative `code`, with `message` in
// place of the error table's text when one is given.
[[noreturn]] void RaiseFxError(int code, const std::string& message = {});

// Returns `code` when it is 0 or above; raises it otherwise.
inline int CheckFx(int code) {
  if (code < 0) RaiseFxError(code);
  return code;
}

}  // namespace orv

/*
 * Turns a negative library result code into a thrown exception. A map, built once, from code to
 * thrower picks the class for each listed code, and RaiseFxError falls back to standard or generic
 * exceptions for the rest. The message is the caller's text, or the error table's text for the
 * code when the caller gives none.
 */
#include "base/fx_exception.h"

#include <functional>
#include <map>
#include <new>

#include "base/error_codes.h"
#include "base/error_text.h"

namespace orv {
namespace {

using TRaiser = std::function<void(const std::string&, int)>;

// Each thrower builds T from the message and the code and throws it, so it never returns normally.
template <typename T>
TRaiser Raiser() {
  return [](const std::string& message, int code) { throw T(message, code); };
}

// Each listed code stays in its thrown exception; the seven document-rendering codes all share
// EFax.
const std::map<int, TRaiser>& Raisers() {
  static const std::map<int, TRaiser> raisers = {
      {ecBadArgument, Raiser<EBadArgument>()},
      {ecGotQuitMsg, Raiser<EGotQuitMsg>()},
      {ecPortNotAssigned, Raiser<EPortNotAssigned>()},
      {ecInternalError, Raiser<EInternalError>()},
      {ecNotWinsock, Raiser<ENotWinsock>()},
      {ecBadId, Raiser<EBadId>()},
      {ecPortInUse, Raiser<EPortInUse>()},
      {ecAlreadyOpen, Raiser<EAlreadyOpen>()},
      {ecNoPortSelected, Raiser<ENoPortSelected>()},
      {ecBufferIsEmpty, Raiser<EBufferIsEmpty>()},
      {ecOutputBufferFull, Raiser<EOutputBufferFull>()},
      {ecOutputBufferTooSmall, Raiser<EOutputBufferTooSmall>()},
      {ecDeviceGone, Raiser<EDeviceGone>()},
      {ecPortNotOpen, Raiser<EPortNotOpen>()},
      {ecNoMoreTriggers, Raiser<ENoMoreTriggers>()},
      {ecBadTriggerHandle, Raiser<EBadTriggerHandle>()},
      {ecCancelRequested, Raiser<ECancelRequested>()},
      {ecTimeout, Raiser<ETimeout>()},
      {ecNoFilename, Raiser<ENoFilename>()},
      {ecFileRejected, Raiser<EFileRejected>()},
      {ecFaxBadFormat, Raiser<EFaxBadFormat>()},
      {ecBadGraphicsFormat, Raiser<EBadGraphicsFormat>()},
      {ecConvertAbort, Raiser<EConvertAbort>()},
      {ecApiFailure, Raiser<EApiFailure>()},
      {ecNoImageLoaded, Raiser<ENoImageLoaded>()},
      {ecNoImageBlockMarked, Raiser<ENoImageBlockMarked>()},
      {ecFontFileNotFound, Raiser<EFontFileNotFound>()},
      {ecBMPTooBig, Raiser<EBMPTooBig>()},
      {ecEnhFontTooBig, Raiser<EEnhFontTooBig>()},
      // Documents the converter cannot render: the fax group's class.
      {ecDocumentEncrypted, Raiser<EFax>()},
      {ecDocumentDamaged, Raiser<EFax>()},
      {ecImageTooLarge, Raiser<EFax>()},
      {ecInterpreterFailed, Raiser<EFax>()},
      {ecInterpreterTimeout, Raiser<EFax>()},
      {ecInterpreterNotFound, Raiser<EFax>()},
      {ecNoDocumentReader, Raiser<EFax>()},
      {ecFaxBadMachine, Raiser<EFaxBadMachine>()},
      {ecFaxBadModemResult, Raiser<EFaxBadModemResult>()},
      {ecFaxTrainError, Raiser<EFaxTrainError>()},
      {ecFaxInitError, Raiser<EFaxInitError>()},
      {ecFaxBusy, Raiser<EFaxBusy>()},
      {ecFaxVoiceCall, Raiser<EFaxVoiceCall>()},
      {ecFaxDataCall, Raiser<EFaxDataCall>()},
      {ecFaxNoDialTone, Raiser<EFaxNoDialTone>()},
      {ecFaxNoCarrier, Raiser<EFaxNoCarrier>()},
      {ecFaxSessionError, Raiser<EFaxSessionError>()},
      {ecFaxPageError, Raiser<EFaxPageError>()},
      {ecFaxNoAnswer, Raiser<EFaxNoAnswer>()},
  };
  return raisers;
}

}  // namespace

// A non-negative code raises logic_error instead. -8 is tested after the map and before the -2 to
// -162 range it falls in, so it throws bad_alloc, not EInOutError. I/O results carry the positive
// number, so -5 throws EInOutError with 5. Codes that match no case, such as ecT4BadCode, reach
// the last throw with code 0. That throw's message is the caller's text or kFaxLibraryException,
// never the table text.
void RaiseFxError(int code, const std::string& message) {
  if (code >= 0) throw std::logic_error("RaiseFxError called without an error code");
  const std::string text = message.empty() ? ErrorText(code) : message;
  auto it = Raisers().find(code);
  // A found thrower throws, so only codes without an entry get past this line.
  if (it != Raisers().end()) it->second(text, code);
  if (code == ecOutOfMemory) throw std::bad_alloc();
  if (code <= -2 && code >= -162) throw EInOutError(text, -code);
  throw EFxException(message.empty() ? kFaxLibraryException : message, 0);
}

}  // namespace orv

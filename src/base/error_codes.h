// File: base/error_codes.h
//
// The fax library's result codes: 0 is success, negative values are errors.
// Groups by thousands: 1xxx general, 2xxx opening the port, 3xxx serial I/O,
// 4xxx modem, 5xxx triggers, 6xxx protocol, 7xxx INI, 8xxx fax, 9xxx
// telephony. -2 .. -162 are run-time I/O results; other small negative
// numbers are negated system error numbers (errno).
#pragma once

namespace orv {

inline constexpr int ecOK = 0;
inline constexpr int ecFileNotFound = -2;
inline constexpr int ecOutOfMemory = -8;

inline constexpr int ecBadArgument = -1002;
inline constexpr int ecGotQuitMsg = -1003;
inline constexpr int ecPortNotAssigned = -1005;
inline constexpr int ecInternalError = -1006;
inline constexpr int ecNotWinsock = -1009;

inline constexpr int ecBadId = -2001;
inline constexpr int ecPortInUse = -2005;
inline constexpr int ecAlreadyOpen = -2008;
inline constexpr int ecNoPortSelected = -2011;

inline constexpr int ecBufferIsEmpty = -3001;
inline constexpr int ecOutputBufferFull = -3005;
inline constexpr int ecOutputBufferTooSmall = -3006;
inline constexpr int ecDeviceGone = -3010;
inline constexpr int ecPortNotOpen = -3011;

inline constexpr int ecNoMoreTriggers = -5001;
inline constexpr int ecBadTriggerHandle = -5002;

inline constexpr int ecCancelRequested = -6005;
inline constexpr int ecTimeout = -6006;
inline constexpr int ecNoFilename = -6010;
inline constexpr int ecFileRejected = -6011;

inline constexpr int ecFaxBadFormat = -8001;
inline constexpr int ecBadGraphicsFormat = -8002;
inline constexpr int ecConvertAbort = -8003;
inline constexpr int ecApiFailure = -8005;
inline constexpr int ecNoImageLoaded = -8050;
inline constexpr int ecNoImageBlockMarked = -8051;
inline constexpr int ecFontFileNotFound = -8052;
inline constexpr int ecBMPTooBig = -8054;
inline constexpr int ecEnhFontTooBig = -8055;
// Documents the converter renders (PDF, PostScript, photos, rich text).
inline constexpr int ecDocumentEncrypted = -8056;
inline constexpr int ecDocumentDamaged = -8057;
inline constexpr int ecImageTooLarge = -8058;
inline constexpr int ecInterpreterFailed = -8059;
inline constexpr int ecInterpreterTimeout = -8075;
inline constexpr int ecInterpreterNotFound = -8076;
inline constexpr int ecNoDocumentReader = -8077;
// Coded page data (two-dimensional T.4 and T.6) that cannot be decoded.
inline constexpr int ecT4BadCode = -8080;
inline constexpr int ecT4Truncated = -8081;
inline constexpr int ecT4BadRow = -8082;
inline constexpr int ecT4Uncompressed = -8083;
inline constexpr int ecFaxBadMachine = -8060;
inline constexpr int ecFaxBadModemResult = -8061;
inline constexpr int ecFaxTrainError = -8062;
inline constexpr int ecFaxInitError = -8063;
inline constexpr int ecFaxBusy = -8064;
inline constexpr int ecFaxVoiceCall = -8065;
inline constexpr int ecFaxDataCall = -8066;
inline constexpr int ecFaxNoDialTone = -8067;
inline constexpr int ecFaxNoCarrier = -8068;
inline constexpr int ecFaxSessionError = -8069;
inline constexpr int ecFaxPageError = -8070;
inline constexpr int ecFaxNoAnswer = -8074;

}  // namespace orv

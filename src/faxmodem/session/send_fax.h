// File: faxmodem/session/send_fax.h
//
// TFxSendFax: one outgoing session: dial, send one or more OFA files (each
// with an optional cover page), hang up. BeginTransmit checks the port, joins
// two or more files of FaxFileList into a temporary "~FX" file when no
// OnFaxNext handler is set, and starts the send engine. Without OnFaxNext the
// engine's first next-fax query is answered with PhoneNumber, the file and
// CoverFile, every later one with empty strings (which ends the session).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "faxmodem/protocol/send_engine.h"
#include "faxmodem/session/abstract_fax.h"

namespace orv {

// A font by family name and height in pixels (at normal resolution).
struct TFxFont {
  std::string Family;
  int Height = 0;
};

class TFxCustomSendFax : public TFxAbstractFax {
 public:
  explicit TFxCustomSendFax(TEventMarshaller* marshaller, TFxComponentOwner* owner = nullptr);
  ~TFxCustomSendFax() override;

  bool EnhTextEnabled() const { return enhTextEnabled_; }
  void SetEnhTextEnabled(bool v) { enhTextEnabled_ = v; }
  TFxFont EnhHeaderFont, EnhFont;
  // Renders lines with a real font; the user interface supplies it. With
  // EnhTextEnabled and this set, the header line is drawn with
  // EnhHeaderFont and a text cover with EnhFont.
  std::function<std::unique_ptr<TTextLineRasteriser>(const TFxFont& font, bool fine)> FontRasteriser;
  std::vector<std::string> FaxFileList;
  std::string FaxFile() const override { return FaxFileList.empty() ? std::string() : FaxFileList.front(); }
  void SetFaxFile(const std::string& v) override { FaxFileList = {v}; }
  bool BlindDial() const { return blindDial_; }
  void SetBlindDial(bool v);
  bool DetectBusy() const { return detectBusy_; }
  void SetDetectBusy(bool v);
  bool ToneDial() const { return toneDial_; }
  void SetToneDial(bool v) { toneDial_ = v; }
  const std::string& DialPrefix() const { return dialPrefix_; }
  void SetDialPrefix(const std::string& v) { dialPrefix_ = v.substr(0, kModemStringMax); }
  uint16_t DialWait() const { return dialWait_; }
  void SetDialWait(uint16_t v) { dialWait_ = v; }
  uint16_t DialAttempts() const { return dialAttempts_; }
  void SetDialAttempts(uint16_t v) { dialAttempts_ = v; }
  uint16_t DialRetryWait() const { return dialRetryWait_; }
  void SetDialRetryWait(uint16_t v) { dialRetryWait_ = v; }
  uint16_t MaxSendCount() const { return maxSendCount_; }
  void SetMaxSendCount(uint16_t v) { maxSendCount_ = v; }
  uint16_t BufferMinimum() const { return bufferMinimum_; }
  void SetBufferMinimum(uint16_t v) { bufferMinimum_ = v; }
  std::string HeaderLine, CoverFile, PhoneNumber, HeaderSender, HeaderRecipient, HeaderTitle;
  bool SafeMode = true;
  bool PagesWithMPS = true;
  // Attempts made so far plus one.
  int DialAttempt() const;

  // Each time the engine needs the next fax; all three arrive empty and an
  // empty number ends the session.
  std::function<void(TFxCustomSendFax&, std::string& phoneNumber, std::string& faxFile,
                     std::string& coverFile)>
      OnFaxNext;

  void BeginTransmit();
  // Path of the temporary concatenation file while one exists.
  const std::string& TemporaryFile() const { return tempFile_; }
  // The running (or last) engine, for status and tests.
  TFaxSendEngine* Engine() const { return engine_.get(); }
  // Told of every state change of the engine.
  std::function<void(const std::string&)> TraceState;

  // The page the current progress is about (see TFaxSendEngine::PageNumber).
  int PageNumber() const override { return engine_ ? engine_->PageNumber() : 0; }
  // "MPS", "EOM" or "EOP" after a page, while its post-page exchange runs.
  std::string PostPageMessage() const { return engine_ ? engine_->PostPageMessage() : ""; }
  // The error text of a result code, naming the page after which a remote
  // stopped answering.
  std::string ResultText(int code) const { return engine_ ? engine_->ResultText(code) : ErrorText(code); }
  int PageCount() const override { return engine_ ? engine_->PageCount() : 0; }
  int64_t BytesDone() const override { return engine_ ? engine_->BytesDone() : 0; }
  int64_t PageSize() const override { return engine_ ? engine_->PageSize() : 0; }
  std::vector<std::string> LogFiles() const override { return FaxFileList; }
  std::string LogPhoneNumber() const override { return PhoneNumber; }

 protected:
  bool NextFax(std::string& phone, std::string& faxFile, std::string& coverFile) override;
  void BeforeFinish() override;

 private:
  void RebuildDefaultInit();
  void DeleteTemporaryFile();

  bool enhTextEnabled_ = false, blindDial_ = false, detectBusy_ = true, toneDial_ = true;
  std::string dialPrefix_;
  uint16_t dialWait_ = 60, dialAttempts_ = 3, dialRetryWait_ = 60;
  uint16_t maxSendCount_ = 50, bufferMinimum_ = 1000;
  std::unique_ptr<TFaxSendEngine> engine_;
  std::string tempFile_;
  bool nextAnswered_ = false;
};

class TFxSendFax : public TFxCustomSendFax {
 public:
  using TFxCustomSendFax::TFxCustomSendFax;
};

// Joins OFA files into `target`: the first file's header with the page
// counts summed, then every file's data after its 64-byte header. 0, -8001
// for a file that is not OFA, or a negated I/O result.
int ConcatenateFaxFiles(const std::vector<std::string>& files, const std::string& target);

}  // namespace orv

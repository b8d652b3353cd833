/*
 * Runs one outgoing fax session. The constructor and the two dial setters keep the default modem
 * init string in step with the BlindDial and DetectBusy flags. BeginTransmit may first join
 * FaxFileList into a temporary file, then builds a fresh send engine, copies every setting into it
 * and starts it. While running, the engine asks NextFax for each job, and NextFax answers from the
 * OnFaxNext handler on the marshaller's side. The temporary file is removed when the session
 * finishes, when a new transmit begins and when the object is destroyed.
 */
#include "faxmodem/session/send_fax.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "faximage/ofa_file.h"
#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/fx_exception.h"

namespace orv {

TFxCustomSendFax::TFxCustomSendFax(TEventMarshaller* marshaller, TFxComponentOwner* owner)
    : TFxAbstractFax(marshaller, owner) {
  RebuildDefaultInit();
}

TFxCustomSendFax::~TFxCustomSendFax() {
  // session_ is cleared before the engine is destroyed, so it never points at a freed engine; the
  // temporary file goes last.
  session_ = nullptr;
  engine_.reset();
  DeleteTemporaryFile();
}

void TFxCustomSendFax::SetBlindDial(bool v) {
  blindDial_ = v;
  RebuildDefaultInit();
}

void TFxCustomSendFax::SetDetectBusy(bool v) {
  detectBusy_ = v;
  RebuildDefaultInit();
}

// Each flag pair gives its own X setting: busy detection with blind dial X3, busy detection alone
// X4, blind dial alone X1, neither X2. It is called from the constructor and from both setters, so
// defaultInit_ always matches the current flags.
void TFxCustomSendFax::RebuildDefaultInit() {
  const char* x = detectBusy_ ? (blindDial_ ? "X3" : "X4") : (blindDial_ ? "X1" : "X2");
  defaultInit_ = std::string("ATE0Q0V1") + x + "S0=0S2=43";
}

// Before any engine exists, the answer is 1, the first attempt.
int TFxCustomSendFax::DialAttempt() const { return engine_ ? engine_->DialAttempt() : 1; }

// Removal errors are swallowed through the error_code, and the path is cleared either way, so each
// temporary file is removed at most once.
void TFxCustomSendFax::DeleteTemporaryFile() {
  if (tempFile_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(tempFile_, ec);
  tempFile_.clear();
}

void TFxCustomSendFax::BeforeFinish() { DeleteTemporaryFile(); }

void TFxCustomSendFax::BeginTransmit() {
  CheckPort();
  // A transmit already running is left alone, and no new temporary file is made for it.
  if (engine_ && engine_->Active()) return;
  DeleteTemporaryFile();
  // Joining is done only when no handler will supply files itself. With one file, the engine sends
  // FaxFile() directly.
  if (FaxFileList.size() >= 2 && !OnFaxNext) {
    std::string pattern = (std::filesystem::temp_directory_path() / "~FXXXXXXX").string();
    // mkstemp replaces the trailing X characters in place and creates the file. It is closed at
    // once, because only its path is needed.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) CheckFx(-errno);
    close(fd);
    tempFile_ = pattern;
    const int rc = ConcatenateFaxFiles(FaxFileList, tempFile_);
    if (rc != ecOK) {
      DeleteTemporaryFile();
      CheckFx(rc);
    }
  }
  nextAnswered_ = false;
  // session_ is cleared before engine_ is replaced, so it never refers to the engine being
  // destroyed.
  session_ = nullptr;
  TFaxNotifier& notifier = *this;
  engine_ = std::make_unique<TFaxSendEngine>(comPort_->Dispatcher(), notifier);
  session_ = engine_.get();
  CopyCommonSettings(*engine_);
  engine_->DialPrefix = dialPrefix_;
  engine_->ToneDial = toneDial_;
  engine_->DialWait = dialWait_;
  engine_->DialAttempts = dialAttempts_;
  engine_->DialRetryWait = dialRetryWait_;
  // A MaxSendCount of 0 is sent to the engine as 1.
  engine_->MaxSendCount = maxSendCount_ ? maxSendCount_ : 1;
  engine_->BufferMinimum = bufferMinimum_;
  engine_->HeaderLine = HeaderLine;
  engine_->HeaderSender = HeaderSender;
  engine_->HeaderRecipient = HeaderRecipient;
  engine_->HeaderTitle = HeaderTitle;
  engine_->FaxFileExt = faxFileExt_;
  engine_->PagesWithMPS = PagesWithMPS;
  engine_->SafeMode = SafeMode;
  engine_->TraceState = TraceState;
  if (enhTextEnabled_ && FontRasteriser)
    engine_->EnhTextRasteriser = [this](bool header, bool fine) {
      return FontRasteriser(header ? EnhHeaderFont : EnhFont, fine);
    };
  // Start comes after every setting is copied, because the engine may query NextFax right away.
  engine_->Start();
}

bool TFxCustomSendFax::NextFax(std::string& phone, std::string& faxFile, std::string& coverFile) {
  // The outputs are emptied first, so a call the marshaller gives up on returns false with three
  // empty strings.
  phone.clear();
  faxFile.clear();
  coverFile.clear();
  std::string p, f, c;
  const bool ran = marshaller_->Send(
      [&] {
        if (OnFaxNext) {
          OnFaxNext(*this, p, f, c);
        } else if (!nextAnswered_) {
          nextAnswered_ = true;
          p = PhoneNumber;
          f = tempFile_.empty() ? FaxFile() : tempFile_;
          c = CoverFile;
        }
      },
      kNotifyGiveUpMs);
  if (!ran) return false;
  phone = p;
  faxFile = f;
  coverFile = c;
  return !phone.empty();
}

namespace {

int ReadHeader(std::FILE* f, std::array<uint8_t, kOfaFileHeaderSize>& header) {
  // A short read and a missing signature both count as a bad format.
  if (std::fread(header.data(), 1, header.size(), f) != header.size()) return ecFaxBadFormat;
  return HasOfaSignature(header) ? ecOK : ecFaxBadFormat;
}

}  // namespace

int ConcatenateFaxFiles(const std::vector<std::string>& files, const std::string& target) {
  // An empty list fails before target is even created.
  if (files.empty()) return ecNoFilename;
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return -errno;
  std::array<uint8_t, kOfaFileHeaderSize> first{}, header{};
  uint32_t pages = 0;
  int rc = ecOK;
  std::vector<char> buffer(65536);
  for (size_t i = 0; i < files.size() && rc == ecOK; ++i) {
    std::FILE* in = std::fopen(files[i].c_str(), "rb");
    if (!in) {
      rc = -errno;
      break;
    }
    rc = ReadHeader(in, header);
    if (rc == ecOK) {
      pages += TOfaFileHeader::Decode(header).pageCount;
      if (i == 0) {
        first = header;
        // The first header is written at once as a placeholder, so the data that follows lands
        // after it. It is rewritten with the total at the end.
        if (std::fwrite(first.data(), 1, first.size(), out) != first.size()) rc = -EIO;
      }
      size_t n;
      // Each file's data after its header is copied in 64 KiB chunks until end of file or a write
      // failure.
      while (rc == ecOK && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        if (std::fwrite(buffer.data(), 1, n, out) != n) rc = -EIO;
    }
    std::fclose(in);
  }
  if (rc == ecOK) {
    // For example, two files of 3 and 2 pages give the first header a page count of 5, stored as
    // 16-bit little-endian. Then the header is written again at offset 0.
    StoreLe16(first.data() + kOfaPageCountOffset, static_cast<uint16_t>(pages));
    if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(first.data(), 1, first.size(), out) != first.size())
      rc = -EIO;
  }
  if (std::fclose(out) != 0 && rc == ecOK) rc = -EIO;
  // On any failure, the partly written target is removed, so no truncated file is left behind.
  if (rc != ecOK) std::remove(target.c_str());
  return rc;
}

}  // namespace orv

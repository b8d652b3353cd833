/*
 * Plays the far-end fax machine on the emulated phone line, acting as host to a T.30 engine. When
 * receiving, it answers after answerOnRing rings. T30Dcs records the session and T30PageData
 * collects each page. T30Ppm then decodes the page, converting MR or T.6 to MH first, picks MCF,
 * RTN or RTP, and appends accepted pages to an OFA file, with an optional PBM per page. When
 * sending, Call opens the OFA file and dials; the engine's callbacks then lead from T30Dis (DCS)
 * through T30Trained (a page) to T30PageAired and T30Ppr (post-page codes from NextPpm). T30End
 * closes any open file and appends the call's record to calls_.
 */
#include "emulator/remote_fax.h"

#include <cstdio>
#include <filesystem>

#include "faximage/pbm_file.h"
#include "faximage/t4_decoder.h"
#include "faximage/t4_transcoder.h"

namespace orv::emu {
namespace {

class TBitmapSink : public TRowSink {
 public:
  explicit TBitmapSink(TRasterBitmap& bitmap) : bitmap_(bitmap) {}
  bool PutRow(std::span<const uint8_t> row) override {
    // The first row fixes the width at its byte count times 8, e.g. a 216-byte row gives 1728
    // pixels.
    if (bitmap_.width == 0) bitmap_.Resize(static_cast<int>(row.size() * 8), 0);
    bitmap_.AppendRow(row);
    return true;
  }

 private:
  TRasterBitmap& bitmap_;
};

// Builds the capabilities offered in DIS, and the starting wish when sending. With twoDim, df is 3
// (T.6) only together with ECM, otherwise 1 (MR). A negative rate code from CodeFromBps becomes 0.
TFaxParams CapsOf(const TRemoteConfig& c) {
  TFaxParams p;
  p.vr = c.fine ? 1 : 0;
  p.br = std::max(0, CodeFromBps(c.maxBps));
  p.st = 0;
  p.df = c.twoDim ? (c.ecm ? 3 : 1) : 0;
  p.ec = c.ecm ? 1 : 0;
  return p;
}

// Pixels a line for a Class 2 width code.
int WidthOf(int wd) { return wd == 1 ? kFaxWidthWide : wd == 2 ? 2432 : kFaxWidthNormal; }

}  // namespace

TRemoteFax::TRemoteFax(TEmuClock& clock, TPhoneLine& line, int side, TRemoteConfig config)
    : clock_(clock), line_(line), side_(side), config_(std::move(config)), engine_(clock, line, side, *this) {
  // These limits stay in force for every call this machine makes or answers.
  engine_.SetMaxDataFormat(config_.twoDim ? 3 : 0);
  engine_.SetEcm(config_.ecm);
}

void TRemoteFax::T30Log(const std::string& text) {
  if (log) log("remote: " + text);
}

std::string TRemoteFax::NextFileName() const {
  // Takes the first free name, fax0001.ofa then fax0002.ofa and so on; if all 99999 are taken, it
  // falls back to fax.ofa even if that file exists.
  for (int n = 1; n < 100000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "fax%04d.ofa", n);
    const std::string path = (std::filesystem::path(config_.storeDir) / name).string();
    if (!std::filesystem::exists(path)) return path;
  }
  return (std::filesystem::path(config_.storeDir) / "fax.ofa").string();
}

// ---- answering and receiving ----

void TRemoteFax::LineRing() {
  // Rings during an active session are ignored; the counter restarts after answering so the next
  // call counts from zero.
  if (engine_.Active()) return;
  if (++rings_ < config_.answerOnRing) return;
  rings_ = 0;
  line_.Answer(side_);
  current_ = {};
  rxPages_ = 0;
  rtnDone_ = rtpDone_ = false;
  engine_.Begin(TT30Engine::TRole::Receiver, config_.stationId, CapsOf(config_));
}

void TRemoteFax::T30Dcs(const TFaxParams& session) {
  session_ = session;
  current_.bps = BpsFromCode(session.br);
  current_.fine = session.vr == 1;
  current_.df = session.df;
  current_.ecm = session.ec != 0;
  // With refuse set, the DCS is still recorded before the engine sends DCN with the receiving
  // phase B code.
  if (config_.refuse) engine_.Disconnect(hangup::kRxPhaseB);
}

void TRemoteFax::T30PageStart() { page_.clear(); }

void TRemoteFax::T30PageData(const Bytes& data) {
  // Data past 16 MiB is dropped and the page stays truncated.
  if (page_.size() < 16u * 1024 * 1024) page_.insert(page_.end(), data.begin(), data.end());
}

void TRemoteFax::T30PageEnd() {}

void TRemoteFax::T30Ppm(uint8_t ppm) {
  // rxPages_ counts only accepted pages, so a page resent after RTN gets the same number again.
  const int pageNo = rxPages_ + 1;
  const TFaults& f = line_.Faults();
  uint8_t answer = fcf::MCF;
  // An MR or T.6 page is stored as MH lines, as every page is; data that
  // cannot be decoded ends the page's lines where it stops making sense.
  if (session_.df == 1 || session_.df == 3) {
    TT4TwoDimToMh transcoder(session_.df == 3 ? TT4Coding::Mmr : TT4Coding::Mr, WidthOf(session_.wd));
    std::string mh;
    transcoder.Put(page_, mh);
    transcoder.Finish(mh);
    page_.assign(mh.begin(), mh.end());
  }
  // A page that decodes to no line at all is not a page.
  TRasterBitmap bitmap;
  TBitmapSink sink(bitmap);
  TT4Decoder decoder(sink);
  decoder.Feed(page_);
  decoder.Finish();
  // A page that decodes to no line is refused with RTN.
  if (decoder.Stats().linesDecoded == 0) answer = fcf::RTN;
  // The page numbers set in the line's Faults get their RTN or RTP only once; the done flags keep
  // the resent page from being refused again.
  if ((pageNo == f.rtnPage || pageNo == f.badPage) && !rtnDone_) {
    answer = fcf::RTN;
    rtnDone_ = true;
  } else if (pageNo == f.rtpPage && !rtpDone_) {
    answer = fcf::RTP;
    rtpDone_ = true;
  }
  if (answer != fcf::RTN) {
    // The file is created on the first accepted page, so a call that ends with only RTNs leaves no
    // file.
    if (!fileOpen_) {
      std::filesystem::create_directories(config_.storeDir);
      current_.file = NextFileName();
      // Create returns 0 on success; if it fails, pages are still counted and answered but not
      // stored.
      fileOpen_ = writer_.Create(current_.file) == 0;
    }
    if (fileOpen_) {
      writer_.StartPage(static_cast<uint16_t>(session_.vr ? pfFine : 0));
      writer_.WriteData(page_);
      writer_.EndPage();
      // The header is rewritten after every page, not only at Finish.
      writer_.RewriteFileHeader();
    }
    ++rxPages_;
    current_.pages = rxPages_;
    if (config_.writePbm && !current_.file.empty()) {
      // Replaces the last four characters, e.g. fax0003.ofa and page 2 give fax0003-p2.pbm.
      std::string pbm = current_.file.substr(0, current_.file.size() - 4) + "-p" + std::to_string(rxPages_) + ".pbm";
      WritePbmFile(pbm, bitmap);
    }
    // After MPS or EOM the file stays open, so pages after renegotiation go into the same file.
    if (ppm == fcf::EOP && fileOpen_) {
      writer_.Finish(current_.remoteId);
      fileOpen_ = false;
    }
  }
  if (log) log("remote: page " + std::to_string(pageNo) + " " + FcfName(ppm) + " -> " + FcfName(answer));
  engine_.Respond(answer);
}

// ---- calling and sending ----

std::string TRemoteFax::Call() {
  // Returns an error text, empty when dialling has started.
  if (reader_.Open(config_.sendFile) != 0) return "cannot read " + config_.sendFile + " as an OFA file";
  if (reader_.Header().pageCount == 0) return config_.sendFile + " has no pages";
  current_ = {};
  sendPage_ = 1;
  resends_ = 0;
  calling_ = true;
  line_.Dial(side_);
  return {};
}

void TRemoteFax::LineDialResult(TCallResult result) {
  if (!calling_) return;
  // Any result other than Answered is recorded with kNoAnswerT1 and no engine session is started.
  if (result != TCallResult::Answered) {
    calling_ = false;
    current_.code = hangup::kNoAnswerT1;
    calls_.push_back(current_);
    return;
  }
  engine_.Begin(TT30Engine::TRole::Sender, config_.stationId, CapsOf(config_));
}

void TRemoteFax::T30Dis(const TDisCaps&) {
  TOfaPageHeader header;
  // Called again after EOM, so the resolution comes from the page about to be sent.
  reader_.LocatePage(sendPage_, &header);
  TFaxParams wish = CapsOf(config_);
  wish.vr = header.Fine() ? 1 : 0;
  engine_.SendDcs(wish);
}

void TRemoteFax::T30Trained(const TFaxParams& session) {
  current_.bps = BpsFromCode(session.br);
  current_.fine = session.vr == 1;
  current_.df = session.df;
  current_.ecm = session.ec != 0;
  // The engine also calls this after a receiver's CFR; only the sending role starts a page here.
  if (engine_.Role() == TT30Engine::TRole::Sender) SendPage();
}

void TRemoteFax::SendPage() {
  Bytes coded;
  TOfaPageHeader header;
  // A page that cannot be read ends the call with the sending phase C code.
  if (reader_.ReadPageCodedData(sendPage_, coded, &header) != 0) return engine_.Disconnect(hangup::kTxPhaseC);
  const TFaxParams& session = engine_.Session();
  if (session.df == 1 || session.df == 3) {
    // MR or T.6 from the stored MH: MR with K lines by resolution, each line
    // padded to the receiver's minimum scan-line time (not under error
    // correction, whose frames carry no fill).
    const int minRowBits = session.ec ? 0 : ScanTimeMs(session.st, session.vr == 1) * BpsFromCode(session.br) / 1000;
    TT4MhToTwoDim transcoder(session.df == 3 ? TT4Coding::Mmr : TT4Coding::Mr,
                             header.Wide() ? kFaxWidthWide : kFaxWidthNormal, T4MrK(session.vr == 1), minRowBits);
    std::string mr;
    transcoder.Put(coded, mr);
    transcoder.Finish(mr);
    coded.assign(mr.begin(), mr.end());
  }
  engine_.StartPage();
  engine_.PageData(coded);
  engine_.EndPage();
}

uint8_t TRemoteFax::NextPpm() const {
  // Gives EOP after the last page, MPS when the next page keeps the resolution, and EOM when it
  // changes, so that the receiver's new DIS reaches T30Dis and a new DCS.
  if (sendPage_ >= reader_.Header().pageCount) return fcf::EOP;
  TOfaReader probe;
  TOfaPageHeader now, next;
  // The file is opened again each time; if that fails, EOP makes this the last page.
  if (probe.Open(config_.sendFile) != 0) return fcf::EOP;
  probe.LocatePage(sendPage_, &now);
  probe.LocatePage(sendPage_ + 1, &next);
  return now.Fine() == next.Fine() ? fcf::MPS : fcf::EOM;
}

void TRemoteFax::T30PageAired() { engine_.SendPpm(NextPpm()); }

void TRemoteFax::T30Ppr(uint8_t ppr) {
  // Computed before sendPage_ moves on, so it describes the page just answered.
  const uint8_t ppm = NextPpm();
  if (ppr == fcf::RTN) {
    // The first two RTNs retrain and resend the same page; the third ends the call with the
    // sending phase D code.
    if (++resends_ > 2) return engine_.Disconnect(hangup::kTxPhaseD);
    TOfaPageHeader header;
    reader_.LocatePage(sendPage_, &header);
    TFaxParams wish = engine_.Session();
    // After RTN the engine is back in SHaveDis, so this DCS is accepted and leads to TCF and then
    // T30Trained.
    engine_.SendDcs(wish);  // retrain, then the same page again
    return;
  }
  resends_ = 0;
  current_.pages = sendPage_;
  if (ppm == fcf::EOP) return;  // the engine disconnects
  ++sendPage_;
  // After MPS with MCF the engine is ready for the next page; after MPS with RTP it waits in
  // SHaveDis, so a new DCS retrains first.
  if (ppm == fcf::MPS && ppr == fcf::MCF) SendPage();
  else if (ppm == fcf::MPS) {
    TFaxParams wish = engine_.Session();
    engine_.SendDcs(wish);
  }
  // EOM: the receiver sends DIS again and T30Dis goes on.
}

void TRemoteFax::T30End(int code) {
  if (fileOpen_) {
    // A file that received pages is finished even when the call failed; an empty one is abandoned.
    if (rxPages_ > 0) writer_.Finish(current_.remoteId);
    else writer_.Abandon();
    fileOpen_ = false;
  }
  current_.code = code;
  current_.pprs = engine_.EcmPprs();
  calls_.push_back(current_);
  calling_ = false;
  reader_.Close();
  if (log) log("remote: call ends, code " + std::to_string(code) + ", " + std::to_string(current_.pages) + " pages");
}

}  // namespace orv::emu

// File: faxmodem/protocol/send_engine.h
//
// The send engine: one state machine that drives a Class 1, Class 2 or
// Class 2.0 fax modem through one or more outgoing faxes (a cover page and
// the pages of an OFA file each), run by the port's data, timer and status
// triggers and by the cancel message. Each call answers a cancel first, then
// a status-timer expiry, then runs states until one has to wait.
//
//   tfGetEntry -> tfInit -> tf1Init1 ------------------------------> tfDial
//                        \-> tf2Init1 [-> tf2Init1A -> tf2Init1B] -> tf2Init2 -> tf2Init3 -> tfDial
//   tfDial <-> tfRetryWait (busy, below DialAttempts)
//   Class 1: tfDial -> tf1Connect (CSI, DIS) -> tf1SendTSI -> tf1TSIRespns (DCS)
//            -> tf1DCSRspns -> tf1TrainStrt (TCF) -> tf1TrainFnsh -> tf1WaitCFR
//            (FTT: lower speed, back to tf1TSIRespns) -> tf1WaitPgCn -> tfWaitXon
//   Class 2/2.0: tfDial -> tf2Connect -> tf2GetParams -> (+FDT) -> tfWaitXon | tfWaitFrHead
//   page: tfWaitFrHead -> tfSndPgeHdr -> [tfOpenCover -> tfSendCover |] tfPrepPage
//         -> tfSendPage -> tfDrainPage
//   Class 1 post page: tf1PageEnd -> tf1PrepEOP -> tf1SendEOP (MPS/EOM/EOP)
//         -> tf1WaitMPS -> tf1WaitMCF -> tf1WaitPgCn (MPS) | tf1Connect (EOM)
//         | tf1SendDCN -> tf1Hangup -> tf1WaitHngp -> tfClose
//   Class 2 post page: tf2SendEOP -> tf2WaitFPTS -> tf2WaitFET -> tf2SndNwPrm | tf2NextPage
//   Class 2.0 post page: tf2SendEOP -> tf20ChckPg -> tf2SndNwPrm | tf2NextPage
//         (bad page: tf2WaitPgOK -> tf2GetParams, at most 2 retransmissions)
//   tfClose -> tfGetEntry ... tfCompleteOK -> tfDone; errors -> tfAbort
//
// One departure from the plain MPS/EOM choice: in Class 1 a page followed by
// a page of another resolution always ends with EOM, since MPS would carry
// the next page under the old DCS. After MCF to EOM the sender listens for
// the remote's new DIS (tf1Connect) before it sends TSI and DCS again.
//
// Class 1 coding: the DCS asks for two-dimensional coding (MR) when the
// remote's DIS offers it and DesiredTwoDim is set. Every byte of such a page
// (the blank lines, the header, a text cover, the stored MH data) then goes
// through one MH-to-MR transcoder (K = 2 standard, 4 fine), which pads each
// line to the remote's minimum scan-line length in place of the MH re-packer.
//
// Class 1 error correction (DesiredEcm and a remote that offers it): the
// page is coded whole in memory first (MMR when the remote takes it and
// DesiredTwoDim is set, else MR or MH, without fill), then sent as blocks of
// numbered 256-byte HDLC frames that this engine frames itself on the page
// carrier (a Class 1 modem frames HDLC only at V.21 speed):
//   tfSendPage -> tf1EcmSend (the block's frames) -> tfDrainPage -> post page,
//   where the post-page frame is a PPS naming the block (its post-page code
//   NULL until the page's last block). The answer, read in tf1WaitMCF:
//   MCF -> the next block (AT+FTM, tf1EcmConnect -> tf1EcmSend) or the page
//   is done as after MCF without ECM; PPR -> the frames it names again; after
//   four PPRs for one block CTC at the next lower speed (CTR -> the frames
//   again) or, at the lowest speed, EOR (ERR: the page failed); RNR -> RR
//   until the receiver is ready.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "faximage/ofa_file.h"
#include "faximage/readers/text_reader.h"
#include "faximage/t4_repacker.h"
#include "faximage/t4_transcoder.h"
#include "faxmodem/protocol/ecm_block.h"
#include "faxmodem/protocol/fax_session.h"

namespace orv {

enum TSendState : uint8_t {
  tfNone, tfGetEntry, tfInit, tf1Init1, tf2Init1, tf2Init1A, tf2Init1B, tf2Init2, tf2Init3,
  tfDial, tfRetryWait, tf1Connect, tf1SendTSI, tf1TSIRespns, tf1DCSRspns, tf1TrainStrt,
  tf1TrainFnsh, tf1WaitCFR, tf1WaitPgCn, tf2Connect, tf2GetParams, tfWaitXon, tfWaitFrHead,
  tfSndPgeHdr, tfOpenCover, tfSendCover, tfPrepPage, tfSendPage, tf1EcmSend, tfDrainPage, tf1PageEnd,
  tf1PrepEOP, tf1SendEOP, tf1WaitMPS, tf1WaitEOP, tf1WaitMCF, tf1EcmConnect, tf1SendDCN, tf1Hangup,
  tf1WaitHngp, tf2SendEOP, tf2WaitFPTS, tf2WaitFET, tf2WaitPgOK, tf2SndNwPrm, tf2NextPage,
  tf20ChckPg, tfClose, tfCompleteOK, tfAbort, tfDone
};
inline constexpr int kSendStateCount = tfDone + 1;
static_assert(kSendStateCount == 51);

const char* SendStateName(TSendState state);

// While one call moves page data for long, the status timer cannot fire: a
// status notification is due after 3 status intervals within the call, then
// every 2. True when one is due at elapsedTicks; nextSecs (start it at
// 3 x interval) moves on to the next one.
bool StatusDueWhileSending(uint32_t elapsedTicks, int intervalSecs, int& nextSecs);

class TTextReader;

class TFaxSendEngine : public TFaxSession {
 public:
  TFaxSendEngine(TPortOps& port, TFaxNotifier& notifier);
  ~TFaxSendEngine() override;

  // Sender settings.
  std::string DialPrefix;
  bool ToneDial = true;
  uint16_t DialWait = 60, DialAttempts = 3, DialRetryWait = 60;
  uint16_t MaxSendCount = 50, BufferMinimum = 1000;
  std::string HeaderLine, HeaderSender, HeaderRecipient, HeaderTitle;
  std::string FaxFileExt = "OFA";
  bool PagesWithMPS = true;
  bool SafeMode = true;  // kept for the component; the engine does not use it
  // Told of every state change ("tfDial -> tf1Connect"), when set.
  std::function<void(const std::string&)> TraceState;
  // When set, the header line (header true) and text cover lines are drawn
  // with a real font it supplies for the page's resolution; without it, or
  // when it gives none, with the built-in fax font.
  std::function<std::unique_ptr<TTextLineRasteriser>(bool header, bool fine)> EnhTextRasteriser;

  // Session start (synchronous: modem start-up, triggers) and the first run.
  int Start();

  TSendState State() const { return state_; }
  int DialAttempt() const { return dialAttempt_ + 1; }
  // The page the current progress is about (0 for the cover): the page in
  // work while it is sent, then the page just sent until the next page
  // starts (its post-page exchange, and after EOM the new negotiation). It
  // keeps naming the last page sent once the session has ended.
  int PageNumber() const;
  int PageCount() const { return active_ ? pageCount_ : 0; }
  int64_t BytesDone();
  int64_t PageSize() const { return active_ ? pageLength_ : 0; }
  int SpeedIndexInUse() const { return speedIndex_; }
  const std::string& PhoneNumber() const { return phone_; }
  const std::string& FaxFileName() const { return faxFile_; }
  // The post-page message that follows the page just sent: "MPS", "EOM" or
  // "EOP" (in Class 2 and 2.0 what the modem is told to send); "" while a
  // page is in work or before the first one.
  const char* PostPageMessage() const;
  // The text of a session's result code: its error text, and for a remote
  // that stopped answering after a page, which page.
  std::string ResultText(int code) const;

 protected:
  void RunMachine() override;
  bool CanCancel() const override;
  void EnterAbort() override;
  bool StateHandlesError() const override;
  bool StateHandlesHangup() const override;
  void OnFrame(const TReceivedFrame& frame) override;

 private:
  void SetState(TSendState state);
  bool WaitsForReply(TSendState s) const;
  // One state's handler: true to go on to the next state, false to wait.
  bool Step();
  bool StepLine(const TModemReply& reply);
  bool OnReplyTimeout();
  bool InDataPhase(TSendState s) const;
  bool DataPhaseEnded(const TModemReply& reply);
  bool CallLost();
  bool StartPostPage();

  bool DoGetEntry();
  bool DoInit();
  bool DoInitReply(const TModemReply& r, TSendState next, const std::string& command);
  bool DoDial();
  bool DoDialReply(const TModemReply& r);
  bool Do1Connect(const TModemReply& r);
  bool Do1SendTSI(const TModemReply& r);
  bool Do1TSIRespns(const TModemReply& r);
  bool Do1DCSRspns(const TModemReply& r);
  bool Do1TrainStrt(const TModemReply& r);
  bool Do1TrainFnsh(const TModemReply& r);
  bool Do1WaitCFR(const TModemReply& r);
  bool Do1WaitPgCn(const TModemReply& r);
  bool Do2Connect(const TModemReply& r);
  bool Do2GetParams(const TModemReply& r);
  bool DoWaitXon();
  bool DoWaitFrHead();
  bool DoSndPgeHdr();
  bool DoOpenCover();
  bool DoSendCover();
  bool DoPrepPage();
  bool DoSendPage();
  bool DoDrainPage();
  bool Do1PageEnd(const TModemReply& r);
  bool Do1PrepEOP();
  bool Do1SendEOP(const TModemReply& r);
  bool Do1WaitMPS(const TModemReply& r);
  bool Do1WaitMCF(const TModemReply& r);
  bool PageConfirmed();
  bool Do1EcmAnswer();
  bool Do1EcmConnect(const TModemReply& r);
  bool Do1EcmSend();
  bool Do1SendDCN(const TModemReply& r);
  bool Do1Hangup(const TModemReply& r);
  bool Do1WaitHngp(const TModemReply& r);
  bool Do2SendEOP();
  bool Do2WaitFPTS(const TModemReply& r);
  bool Do2WaitFET(const TModemReply& r);
  bool Do2WaitPgOK(const TModemReply& r);
  bool Do2SndNwPrm();
  bool Do2NextPage();
  bool Do20ChckPg(const TModemReply& r);
  bool DoClose();
  bool DoCompleteOK();
  bool DoAbort();

  // Files and pages.
  int OpenFaxFile();
  int LocatePage(int n);
  void CloseFiles();
  bool MorePages() const;
  void ChoosePostPage();
  char ResolutionChar() const { return pageHeader_.Fine() ? '1' : '0'; }
  void AdvancePage();
  int FillPageData();
  void QueueRenderedLine(const std::vector<uint8_t>& coded);
  void QueueZeros(int count);
  void FillToBufferMinimum();
  void SendPageEnd2();
  std::string ExpandHeader();
  std::unique_ptr<TTextDrawer> TextDrawer(bool header, int width, int leftMargin);
  void SendSessionParams(const std::string& command, char resolution);
  void ChooseSpeed();
  void SendDcsAndTraining();
  bool ParsePageResult(char digit);
  bool EndAfterError() const;
  void AssertInvariants() const;

  TSendState state_ = tfNone;
  std::string phone_, faxFile_, coverFile_;
  bool coverSent_ = false, coverIsOfa_ = false, sendingCover_ = false, faxFileOpen_ = false;
  TOfaReader file_;
  TOfaReader coverOfa_;
  std::unique_ptr<TTextReader> coverText_;
  int pageCount_ = 0, currentPage_ = 0, totalPages_ = 0;
  TOfaPageHeader pageHeader_, nextPageHeader_;
  bool nextPageKnown_ = false;
  int64_t bytesSent_ = 0, pageLength_ = 0;
  bool pageDataDone_ = false;
  // Class 1: the modem's OK after the page's DLE ETX came while draining.
  bool pageEndOk_ = false;
  // The session failed on a result line: the modem is in command mode.
  bool callLost_ = false;
  std::string staging_;
  std::vector<uint8_t> block_;
  // Stored lines go out without their storage fill (see TT4LineRepacker).
  TT4LineRepacker repacker_;
  std::string packed_;
  // Class 1 with two-dimensional coding chosen: every MH byte of the page
  // (blank lines, header, cover, stored data) goes through this transcoder
  // to MR, which pads each line to the minimum scan-line length itself.
  std::unique_ptr<TT4MhToTwoDim> mr_;  // MR, or MMR under error correction
  std::string mrOut_;
  // Appends the page's MH bytes DLE-stuffed to out, transcoded when mr_ is
  // set; PageEnd appends MR's RTC (the stored page's own RTC ends MH).
  void AppendPageBytes(std::span<const uint8_t> mh, std::string& out);
  void AppendPageEnd(std::string& out);
  // Page bytes as the line takes them: DLE-stuffed, or as they are under
  // error correction (the page is framed later).
  void AppendLineBytes(std::span<const uint8_t> bytes, std::string& out) const;
  // Page bytes ready for the line: to the modem, or under error correction
  // onto the page being built.
  void SendPageBytes(const std::string& bytes);
  // The page is complete: without error correction DLE ETX ends the data,
  // with it the page's first block is sent.
  bool EndPageData();

  // Error correction.
  bool ecm_ = false, mmr_ = false;
  std::string ecmPage_;             // the page's coded data while it is built
  TEcmPageFrames ecmFrames_;
  int ecmBlock_ = 0, ecmPprRounds_ = 0, ecmRnrRounds_ = 0;
  uint8_t ecmPageCounter_ = 0;
  bool ecmPageAdvanced_ = false;    // the page's AdvancePage has run
  TEcmFrameMap ecmWanted_{};
  uint8_t ecmCommand_ = 0;          // what tf1SendEOP sends: PPS, RR, CTC or EOR
  std::string ecmOut_;              // the block's carrier bytes, DLE-stuffed, ending DLE ETX
  size_t ecmOutSent_ = 0, ecmCarrierBytes_ = 0;
  bool ecmFirstPass_ = true;  // the current carrier holds the whole block
  int64_t EcmBytesDone();
  void StartEcmBlock(const TEcmFrameMap& wanted);
  void SendEcmCommand();
  bool EcmBlockIsLast() const { return ecmBlock_ + 1 >= ecmFrames_.BlockCount(); }

  // Negotiation.
  uint8_t modemCaps_ = kAlwaysSpeeds;
  int modemCoding_ = 0;  // Class 2/2.0: the best data format the modem takes
  TDisCapabilities remote_;
  int speedIndex_ = 4;
  int scanTimeCode_ = 0, minBytesPerLine_ = 0;
  bool fine_ = false, wide_ = false;
  bool twoDim_ = false;  // the DCS chose two-dimensional coding
  bool eomSent_ = false;
  uint8_t postPageFrame_ = 0;
  int dialAttempt_ = 0, eopTries_ = 0, retransmits_ = 0;
  bool dialFailure_ = false;
  // The page just sent and what follows it (set when the page has drained);
  // afterPage_ from then until the next page starts.
  bool sentCover_ = false, morePages_ = false, newParams_ = false, afterPage_ = false;
  int sentPage_ = 0, morePageError_ = 0;
};

}  // namespace orv

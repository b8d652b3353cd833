// File: faxmodem/protocol/receive_engine.h
//
// The receive engine: one state machine that prepares a Class 1, Class 2 or
// Class 2.0 fax modem for answering, counts rings, answers, runs the receive
// procedure and writes each fax into an OFA file (TReceiveFile). It is run
// by the port's data and timer triggers and by the cancel message. Each call
// answers a cancel first, then a status-timer expiry, then a reply timeout,
// then runs states until one has to wait.
//
//   rfInit -> rf1Init1 ------------------------------------------> rfWaiting
//          \-> rf2Init1 [-> rf2Init1A -> rf2Init1B] -> rf2Init3 -> rfWaiting
//   rfWaiting (rings) -> rfAnswer -> Class 1: rf1SendCSI | Class 2/2.0: rf2ValCnnct
//   Class 1: rf1SendCSI -> rf1SendDIS -> rf1CollFrms (TSI, DCS) -> rf1StrtTrn
//            -> rf1CollTrn (training check; bad: rf1Retrain, FTT, rf1CollFrms)
//            -> rf1FinTrn -> rf1SendCFR (accept query) -> rf1WtPgCnnct -> rfStartPage
//            -> rfGtPgDta -> rf1FinPage -> rf1WaitEOP -> rf1WritePage -> rf1SendMCF
//            -> MPS: rf1WtPgCnnct | EOM: rf1SendCSI | EOP: rf1WaitDCN -> rf1WtHngp
//   Class 2/2.0: rf2ValCnnct -> rf2GtSndID (accept query) -> rf2GtCnnct -> rfStartPage
//            -> rfGtPgDta -> rf2GtPgRslt -> rf2GtCnnct | rf2GetFHNG
//   rfComplete -> rfInit (continuous) | rfDone (OneFax); errors -> rfAbort -> rfInit | rfDone (OneFax:
//   one call, whatever its outcome)
//   rf1CollFrms / rf1SendCSI timeouts -> rf1CollRtry1 -> rf1CollRtry2 -> rf1SendCSI
//
// Where this engine goes beyond the plain table:
// - After MCF to MPS the next page's "AT+FRM=" is answered by CONNECT before
//   any page data, so the engine waits for it in rf1WtPgCnnct (as after CFR)
//   instead of reading the CONNECT line as page data.
// - MCF to EOM is a final frame, and CSI and DIS follow in a transmission of
//   their own ("AT+FTH=3" again): a sender that waits for the final frame
//   after its post-page message then sees MCF and not DIS. Before it the
//   receiver waits for half a second of silence ("AT+FRS=50"; a plain pause
//   where the modem refuses it): a sender that first waits for a silent
//   line (as T.31 hosts do with +FRS) before it listens would otherwise miss
//   the start of the DIS, and phase B would begin only at its repetition.
// - The accept query is made once per call, when CFR has gone out and before
//   the page modulation is asked for, so that a refused call leaves no
//   receive command running; after EOM the call goes on into the same file
//   without asking again.
// - A stray result line during the set-up (a late CONNECT, NO CARRIER) is
//   passed over; ERROR or no answer gives -8063.
// - A Class 2/2.0 "+FET" digit 1 closes the file received so far as a
//   complete fax (logged LogReceiveOk) before the next one is started.
// - A call that fails closes its file consistent (a page that did not end is
//   cut off, the header counts what remains) and logs LogReceiveFail.
// - A DCN where a DCS is awaited ends the call with -8069; a corrupt frame
//   (ERROR after the frame) is asked for again with "AT+FRH=3", counted with
//   the frame retries.
// - A DCS that names V.17 at 9600 or 7200 bps is received with the V.17
//   carriers ("97"/"98", "73"/"74"); the speed table's "96" and "72" are
//   the V.29 ones, which a V.17 sender does not use.
// - Class 2/2.0: each report line restarts the reply timer while the modem
//   negotiates (its OK after ATA follows the sender's training).
// - "AT+FRM=" after a DCS, after CFR and after the MCF to MPS goes out
//   without the 100 ms command pause: the sender's carrier starts 75 ms
//   after the frame, and a modem asked to listen later misses its start and
//   answers +FCERROR (the page is lost).
// - A post-page frame where a DCS is awaited means the page's carrier was
//   missed: the receiver answers RTN, and the sender retrains and sends the
//   page again.
// - Many Class 2 modems (not Class 1 or 2.0 ones) hand over received page
//   data with each byte's bits in the opposite order to the standard's;
//   with Class2ReversedData they are turned back before they are written.
// - The device vanishing (-3010) ends the session: there is nothing left to
//   wait on.
// - Class 1: the DIS offers two-dimensional coding (MR) when DesiredTwoDim is
//   set; a page whose DCS chose it is decoded as it arrives and stored as MH
//   lines, so the file holds MH pages either way. MR data that cannot be
//   decoded ends the page's lines where the damage starts (the rest of its
//   data is read and dropped; LastPageCodingError keeps the error), and the
//   page is confirmed as a 1-D page is, whatever its lines.
// - Class 1 error correction mode: the DIS offers it (with T.6 coding) when
//   DesiredEcm is set. A page then comes in blocks of numbered HDLC frames,
//   which the engine deframes itself from the page carrier's bits
//   (rf1WtPgCnnct -> rfStartPage -> rfGtPgDta -> rf1FinPage -> rf1WaitEOP for
//   every carrier). The sender's frame after it decides: PPS with every frame
//   held stores the block and is answered MCF (a PPS for the block confirmed
//   last, whose MCF was lost, is answered MCF again and stores nothing);
//   frames missing are asked for with PPR and come in a carrier of their own;
//   CTC (a new speed) is answered CTR, EOR ERR (the block is kept up to its
//   first missing frame, and the page's lines end there), RR repeats the last
//   answer. rf1SendMCF sends the answer; after the page's last block the
//   post-page code goes on as MPS, EOM or EOP do. MH, MR and T.6 pages are
//   all stored as MH. A block carrier that does not come means a frame does
//   (CTC or EOR after PPRs, a PPS or DCS again): it is listened for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/hdlc_bits.h"
#include "faximage/t4_transcoder.h"
#include "faxmodem/protocol/ecm_block.h"
#include "faxmodem/protocol/fax_session.h"
#include "faxmodem/protocol/receive_file.h"
#include "faxmodem/protocol/modem_reply.h"

namespace orv {

enum TReceiveState : uint8_t {
  rfNone, rfInit, rf1Init1, rf2Init1, rf2Init1A, rf2Init1B, rf2Init2, rf2Init3, rfWaiting, rfAnswer,
  rf1SendCSI, rf1SendDIS, rf1CollFrms, rf1CollRtry1, rf1CollRtry2, rf1StrtTrn, rf1CollTrn, rf1Timeout,
  rf1Retrain, rf1FinTrn, rf1SendCFR, rf1WtPgCnnct, rf2ValCnnct, rf2GtSndID, rf2GtCnnct, rfStartPage,
  rfGtPgDta, rf1FinPage, rf1WaitEOP, rf1WritePage, rf1SendMCF, rf1WaitDCN, rf1WtHngp, rf2GtPgRslt,
  rf2GetFHNG, rfComplete, rfAbort, rfDone
};
inline constexpr int kReceiveStateCount = rfDone + 1;
static_assert(kReceiveStateCount == 38);

const char* ReceiveStateName(TReceiveState state);

// Progress codes of the receiver.
inline constexpr int pcWaitingForCall = 20, pcNoConnect = 21, pcAnswering = 22, pcCallValidated = 23,
                     pcGettingPage = 24, pcGettingEop = 25, pcGettingEod = 26, pcGettingHangup = 27,
                     pcGotHangupCode = 28;

// File status of the next page.
inline constexpr int fsNextPage = 2, fsNewFile = 3, fsEndOfDocument = 4;

inline constexpr int kPageReadMax = 10000;      // bytes taken from the port per call
inline constexpr int32_t kPageTicks = 182;      // 10 s page timer
inline constexpr int32_t kAnswerTicks = 1092;   // 60 s after "ATA"
inline constexpr int32_t kFrameTicks = 54;      // 3 s for a frame after "AT+FRH=3"
inline constexpr int kTrainingGoodPercent = 10; // non-zero training bytes below this share

// The training check: good when non-zero bytes x 100 / all bytes is below 10.
bool TrainingIsGood(int64_t allBytes, int64_t nonZeroBytes);

class TFaxReceiveEngine : public TFaxSession {
 public:
  TFaxReceiveEngine(TPortOps& port, TFaxNotifier& notifier);
  ~TFaxReceiveEngine() override;

  // Receiver settings.
  uint16_t AnswerOnRing = 1;
  bool OneFax = false;
  bool ConstantStatus = false;
  bool FaxAndData = false;
  // The Class 2 modem delivers received page data bit-reversed (see above).
  bool Class2ReversedData = false;
  // Told of every state change ("rfWaiting -> rfAnswer"), when set.
  std::function<void(const std::string&)> TraceState;
  // The clock that stamps new files (tests fix it).
  std::function<std::time_t()> Now = [] { return std::time(nullptr); };

  // Answer set-up (synchronous) and the first run. 0 or the error (which
  // has been reported through Error and Finish).
  int Start();

  TReceiveState State() const { return state_; }
  int RingCount() const { return rings_; }
  int FileStatus() const { return fileStatus_; }
  const std::string& ReceiveFileName() const { return fileName_; }
  int PageNumber() const { return file_.PageCount() + (file_.InPage() ? 1 : 0); }
  int PageCount() const { return file_.IsOpen() ? file_.PageCount() : pagesOfLastFile_; }
  int64_t BytesDone() const { return pageBytes_; }
  int64_t PageSize() const { return pageBytes_; }
  int SpeedIndexInUse() const { return speedIndex_; }
  int TopSpeedIndex() const { return topIndex_; }
  // Training counts of the last check.
  int64_t TrainingBytes() const { return trainBytes_; }
  int64_t TrainingNonZero() const { return trainNonZero_; }
  // The MR decoding error that cut the last two-dimensionally coded page
  // short (0 when it decoded whole or came one-dimensionally).
  int LastPageCodingError() const { return pageError_; }
  // Error correction mode: PPR frames sent in this call.
  int EcmPprsSent() const { return pprsSent_; }

 protected:
  void RunMachine() override;
  bool CanCancel() const override;
  void EnterAbort() override;
  bool StateHandlesError() const override;
  bool StateHandlesHangup() const override;
  void OnFrame(const TReceivedFrame& frame) override;

 private:
  void SetState(TReceiveState state);
  void RunSteps();
  bool WaitsForLine(TReceiveState s) const;
  bool RunsAtOnce(TReceiveState s) const;
  bool Step();
  bool StepLine(const TModemReply& reply);
  bool OnReplyTimeout();
  void FirstStatus();
  void LastStatus();
  void StopStatusTimer();

  bool DoInit();
  bool DoInitReply(const TModemReply& r, TReceiveState next, const std::string& command);
  bool DoWaiting(const TModemReply& r);
  bool DoAnswer();
  bool Do1SendCSI(const TModemReply& r);
  bool Do1SendDIS(const TModemReply& r);
  bool Do1CollFrms(const TModemReply& r);
  bool Do1CollRtry1();
  bool Do1CollRtry2();
  bool Do1StrtTrn(const TModemReply& r);
  bool Do1CollTrn();
  bool FrameReplyIsOk(const TModemReply& r);
  bool AskForNextFrame(int32_t ticks);
  void ListenForFrames(int32_t ticks, uint32_t pauseMs);
  void StartNegativeAnswer(uint8_t fcf, uint32_t pauseMs);
  bool Do1Retrain(const TModemReply& r);
  bool Do1FinTrn(const TModemReply& r);
  bool Do1SendCFR(const TModemReply& r);
  bool Do1WtPgCnnct(const TModemReply& r);
  bool Do2ValCnnct(const TModemReply& r);
  bool Do2GtSndID(const TModemReply& r);
  bool Do2GtCnnct(const TModemReply& r);
  bool DoStartPage();
  bool DoGtPgDta();
  bool Do1FinPage(const TModemReply& r);
  bool Do1WaitEOP(const TModemReply& r);
  bool Do1WritePage();
  bool Do1SendMCF(const TModemReply& r);
  bool Do1WaitDCN(const TModemReply& r);
  bool Do1WtHngp(const TModemReply& r);
  bool Do2GtPgRslt(const TModemReply& r);
  bool Do2GetFHNG(const TModemReply& r);
  bool DoComplete();
  bool DoAbort();

  // The accept query; false when the call was rejected (state set).
  bool AcceptCall();
  int OpenNewFile();
  int CloseFile();
  void ApplyDcs(const TDcsValues& dcs);
  void ApplySessionParams(const TSessionParams& p);
  // A command without the usual 100 ms pause before it.
  std::string TrainingModulation() const;
  std::string PageModulation() const;
  // Asks for the frame again after a corrupt or missing one; false when the
  // retries are used up (the call failed).
  bool RequestFrameAgain();
  bool LastFrameIsEop() const;
  void TakeDcs();
  bool mcfRepeat_ = false;  // the MCF going out answers a repeated EOP
  void FlowOn();
  void FlowOff();
  bool EndsSession() const;

  TReceiveState state_ = rfNone;
  int rings_ = 0;
  int fileStatus_ = fsNewFile;
  bool statusStarted_ = false, accepted_ = false, queried_ = false;
  bool flowOn_ = false;
  bool frameConnected_ = false;  // CONNECT came for the frame asked for
  bool modemIdle_ = false;       // the call failed on a result line: the modem is in command mode
  TReceiveFile file_;
  std::string fileName_;
  int pagesOfLastFile_ = 0;
  int64_t pageBytes_ = 0;
  bool dle_ = false;
  bool skipLf_ = false;  // the LF that ends the CONNECT line before data

  // Class 1 negotiation.
  uint8_t modemCaps_ = kAlwaysSpeeds;
  int modemCoding_ = 0;  // Class 2/2.0: the best data format the modem takes
  int topIndex_ = 4;
  int speedIndex_ = 4;
  bool fine_ = false, wide_ = false;
  int scanTimeCode_ = 0;
  uint8_t negativeAnswer_ = fcFTT;  // what rf1Retrain sends
  bool silenceWait_ = false;        // rf1SendCSI: "AT+FRS" runs before "AT+FTH=3"
  bool dcnReceived_ = false;
  bool v17_ = false;  // the DCS names V.17 (7200 and 9600 then use V.17 carriers)
  bool twoDim_ = false;  // the DCS chose two-dimensional (MR) coding
  // MR page data is transcoded to MH as it is stored (OFA pages are MH);
  // pageError_ is the MR decoder's error (the page ended there).
  std::unique_ptr<TT4TwoDimToMh> mr_;
  std::string mrOut_;
  int pageError_ = 0;
  int StorePageData(std::span<const uint8_t> data);
  int StorePageEnd();
  TFrameKind postPage_ = TFrameKind::Eop;
  // Error correction mode (Class 1, see the header).
  bool ecm_ = false, mmr_ = false;
  int ecmFrameSize_ = kEcmFrameBytes;
  TEcmBlockReceiver ecmBlock_;
  THdlcBitReader ecmReader_;
  bool ecmCut_ = false;           // frames of this page were given up (EOR): its later data is dropped
  bool ecmConfirmed_ = false;     // a block was confirmed: ecmPage_/ecmBlockNo_ name it
  uint8_t ecmPage_ = 0, ecmBlockNo_ = 0;
  int pprsSent_ = 0;
  // The block being received: its page and block numbers and frame count
  // (0: no PPS for it yet).
  uint8_t blockPage_ = 0, blockNo_ = 0;
  int blockFrames_ = 0;
  // What rf1SendMCF sends (MCF, PPR, CTR, ERR) and whether more page data
  // of the same page follows it.
  uint8_t answerFcf_ = fcMCF;
  std::vector<uint8_t> answerInfo_;
  bool answerMore_ = false;
  bool Do1EcmFrame();
  bool Do1EcmPps(const TEcmPpsInfo& pps);
  bool EcmAppendBlock(int frames);
  bool EcmEndPage(uint8_t postPage);
  void StartAnswer(uint8_t fcf, std::span<const uint8_t> info, bool more);
  bool ListenForEcmFrame();
  int64_t trainBytes_ = 0, trainNonZero_ = 0;
  bool trainDone_ = false;
};

}  // namespace orv

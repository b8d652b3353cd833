/*
 * Gives received faxes automatic file names and runs the receive engine. BeginReceive replaces
 * engine_ with a fresh TFaxReceiveEngine, points session_ at it, copies the common and receive
 * settings and starts it. During the session Accept and FileName ask the component's thread
 * through Send, and the receive-ending log codes clear FaxFile.
 */
#include "faxmodem/session/receive_fax.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

namespace orv {

namespace {

constexpr int kMaxFaxNumber = 9999;

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The names in `dir`, upper-cased.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec))
    names.insert(Upper(it->path().filename().string()));
  return names;
}

}  // namespace

std::string AutomaticFaxName(const std::string& dir, const std::string& ext, int mode, const std::tm& now) {
  // Only modes 1 and 2 number the files; any other mode gives the fixed name.
  if (mode != 1 && mode != 2) return dir + "noname.ofa";
  const std::set<std::string> taken = NamesIn(dir);
  char name[64];
  for (int n = 1; n <= kMaxFaxNumber; ++n) {
    if (mode == 1)
      std::snprintf(name, sizeof name, "FAX%04d.", n);
    else
      std::snprintf(name, sizeof name, "%02d%02d%04d.", now.tm_mon + 1, now.tm_mday, n);
    const std::string file = name + ext;
    // Compared upper-cased, so an existing fax0001.ofa also counts as taken.
    if (!taken.count(Upper(file))) return dir + file;
  }
  return dir + "NONAME.OFA";
}

TFxCustomReceiveFax::TFxCustomReceiveFax(TEventMarshaller* marshaller, TFxComponentOwner* owner)
    : TFxAbstractFax(marshaller, owner) {}

TFxCustomReceiveFax::~TFxCustomReceiveFax() {
  // session_ points into engine_ and is cleared before the engine is freed.
  session_ = nullptr;
  engine_.reset();
}

void TFxCustomReceiveFax::SetDestinationDir(const std::string& v) {
  destinationDir_ = v;
  // A separator is added unless the name ends in '/', '\\' or ':', since AutomaticFaxName joins
  // dir and file directly; "in" becomes "in/".
  if (!v.empty() && v.back() != '/' && v.back() != '\\' && v.back() != ':') destinationDir_ += '/';
}

std::string TFxCustomReceiveFax::FaxFile() const {
  std::lock_guard lock(fileMutex_);
  return faxFile_;
}

void TFxCustomReceiveFax::SetFaxFile(const std::string& v) {
  std::lock_guard lock(fileMutex_);
  faxFile_ = v;
}

void TFxCustomReceiveFax::BeginReceive() {
  CheckPort();
  // A second call while the engine is active does nothing.
  if (engine_ && engine_->Active()) return;
  // The assignment below frees the old engine, so session_ must not point at it meanwhile.
  session_ = nullptr;
  TFaxNotifier& notifier = *this;
  engine_ = std::make_unique<TFaxReceiveEngine>(comPort_->Dispatcher(), notifier);
  session_ = engine_.get();
  CopyCommonSettings(*engine_);
  // Zero rings is raised to 1.
  engine_->AnswerOnRing = answerOnRing_ ? answerOnRing_ : 1;
  engine_->OneFax = oneFax_;
  engine_->ConstantStatus = constantStatus_;
  engine_->FaxAndData = faxAndData_;
  engine_->Class2ReversedData = Class2ReversedData;
  engine_->TraceState = TraceState;
  engine_->Start();
}

bool TFxCustomReceiveFax::Accept() {
  bool accept = true;
  const bool ran = marshaller_->Send(
      [&] {
        if (OnFaxAccept) OnFaxAccept(*this, accept);
      },
      kNotifyGiveUpMs);
  // A handler that did not run within the give-up time counts as accepting.
  return ran ? accept : true;
}

std::string TFxCustomReceiveFax::FileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string name = AutomaticFaxName(destinationDir_, faxFileExt_, namingMode_, local);
  std::string chosen = name;
  const bool ran = marshaller_->Send(
      [&] {
        if (OnFaxName) OnFaxName(*this, chosen);
      },
      kNotifyGiveUpMs);
  // The handler may rename; an empty name or no answer in time keeps the automatic one.
  if (ran && !chosen.empty()) name = chosen;
  SetFaxFile(name);
  return name;
}

void TFxCustomReceiveFax::Log(TFaxLogCode code) {
  TFxCustomAbstractFax::Log(code);
  // After a receive ends in success, skip or failure, FaxFile is cleared for the next fax.
  if (code == LogReceiveOk || code == LogReceiveSkip || code == LogReceiveFail) SetFaxFile({});
}

}  // namespace orv

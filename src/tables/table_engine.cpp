/*
 * Wraps one tables::Table in a facade whose calls report failure as a false return plus a stored
 * message, not as exceptions. Guard runs each action, keeps any std::exception's text in
 * lastError_ and clears it on success. Each open table gets an alias built from its file name and
 * kept unique across all engines through one process-wide set guarded by a mutex; Use adds the
 * alias and Close removes it. A new table needs three steps in order: CreateNew, CreateField once
 * per field, then CreateExec.
 */
#include "tables/table_engine.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "tables/engine_switches.h"
#include "tables/table_error.h"

namespace orv {
namespace {

using tables::Switches;

// Guards every read and change of the alias set below, which all engine instances share.
std::mutex aliasMutex;
std::set<std::string>& AliasesInUse() {
  static std::set<std::string> aliases;
  return aliases;
}

}  // namespace

// These accessors read and write the switch block that Switches() returns.
bool TTableEngineEnv::Exact() const { return Switches().exact; }
void TTableEngineEnv::SetExact(bool value) { Switches().exact = value; }
bool TTableEngineEnv::Century() const { return Switches().century; }
void TTableEngineEnv::SetCentury(bool value) { Switches().century = value; }
std::string TTableEngineEnv::DateFormat() const { return Switches().dateFormat; }
void TTableEngineEnv::SetDateFormat(const std::string& value) { Switches().dateFormat = value; }
int TTableEngineEnv::LockTimeout() const { return Switches().lockTimeout; }
void TTableEngineEnv::SetLockTimeout(int value) { Switches().lockTimeout = value; }
int TTableEngineEnv::MemoBlockSize() const { return Switches().memoBlockSize; }
void TTableEngineEnv::SetMemoBlockSize(int value) { Switches().memoBlockSize = value; }
bool TTableEngineEnv::SoftSeek() const { return Switches().softSeek; }
void TTableEngineEnv::SetSoftSeek(bool value) { Switches().softSeek = value; }
bool TTableEngineEnv::Deleted() const { return Switches().deleted; }
void TTableEngineEnv::SetDeleted(bool value) { Switches().deleted = value; }

// Example: "/data/my-orders.dbf" loses its folder and extension ("my-orders"), is cut to 8
// characters ("my-order") and mapped to "MY_ORDER"; if that is taken the result is "MY_ORDER_1",
// then "_2" and so on. The suffix is added after the cut, so an alias can be longer than 8. A name
// whose only dot is its first character keeps it.
std::string MakeAlias(const std::string& path, const std::vector<std::string>& taken) {
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.size() > 8) name.resize(8);
  for (char& c : name) {
    if (c == '~' || c == '-' || c == ' ') c = '_';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  auto isTaken = [&](const std::string& a) { return std::find(taken.begin(), taken.end(), a) != taken.end(); };
  if (!isTaken(name)) return name;
  // Ends, because `taken` is finite and the candidates are all different.
  for (int n = 1;; ++n) {
    const std::string candidate = name + "_" + std::to_string(n);
    if (!isTaken(candidate)) return candidate;
  }
}

TTableEngine::TTableEngine() = default;

TTableEngine::~TTableEngine() { Close(); }

std::string TTableEngine::Version() { return "2.40.00 (Orvelle xBase engine: DBF, FPT, CDX)"; }

// Only std::exception and its subclasses are caught; anything else still reaches the caller.
template <typename F>
bool TTableEngine::Guard(F&& action) {
  try {
    action();
    lastError_.clear();
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

// Any open table is closed first. If Open throws, no alias is registered and table_ stays empty.
// The alias is chosen and inserted under one lock, so two engines cannot get the same name.
bool TTableEngine::Use(const std::string& path) {
  Close();
  return Guard([&] {
    table_ = tables::Table::Open(path);
    std::lock_guard<std::mutex> lock(aliasMutex);
    const auto& inUse = AliasesInUse();
    alias_ = MakeAlias(path, std::vector<std::string>(inUse.begin(), inUse.end()));
    AliasesInUse().insert(alias_);
  });
}

// An error from Table::Close lands in lastError_, but the table is released anyway.
void TTableEngine::Close() {
  if (table_) {
    Guard([&] { table_->Close(); });
    table_.reset();
  }
  if (!alias_.empty()) {
    std::lock_guard<std::mutex> lock(aliasMutex);
    AliasesInUse().erase(alias_);
    alias_.clear();
  }
  filter_.clear();
}

bool TTableEngine::CreateNew(const std::string& path, int fieldCount) {
  createPath_ = path;
  createFields_.clear();
  // The field count only reserves room; the file holds the fields defined.
  createFields_.reserve(static_cast<size_t>(std::max(fieldCount, 0)));
  return true;
}

void TTableEngine::CreateField(const std::string& name, char type, int width, int decimals) {
  createFields_.push_back({name, type, width, decimals});
}

// The pending path and fields are cleared only on success, so a failed CreateExec can be retried.
bool TTableEngine::CreateExec() {
  return Guard([&] {
    if (createPath_.empty()) throw tables::TableError("no table to create (CreateNew was not called)");
    tables::Table::Create(createPath_, createFields_);
    createPath_.clear();
    createFields_.clear();
  });
}

bool TTableEngine::IndexTag(const std::string& tag, const std::string& keyExpression, int /*option*/,
                            bool descending, const std::string& condition) {
  return Guard([&] {
    if (!table_) throw tables::TableError("no table is open");
    table_->CreateTag(tag, keyExpression, condition, descending);
  });
}

int TTableEngine::TagArea(const std::string& tag) const { return table_ ? table_->FindTag(tag) : 0; }

// False both when the tag is missing and when an exception was caught; only lastError_ tells the
// two apart.
bool TTableEngine::SelectOrder(const std::string& tag) {
  bool found = false;
  Guard([&] {
    if (table_) found = table_->SetOrder(tag);
  });
  return found;
}

void TTableEngine::CloseIndexes() {
  Guard([&] {
    if (table_) table_->CloseIndexes();
  });
}

// filter_ takes the new text only after the table accepted the expression.
bool TTableEngine::Query(const std::string& expression) {
  return Guard([&] {
    if (!table_) throw tables::TableError("no table is open");
    table_->SetFilter(expression);
    filter_ = expression;
  });
}

uint32_t TTableEngine::QueryRecCount() {
  uint32_t count = 0;
  Guard([&] {
    if (table_) count = table_->VisibleCount();
  });
  return count;
}

bool TTableEngine::Delete() {
  return Guard([&] {
    if (!table_) throw tables::TableError("no table is open");
    table_->Delete();
  });
}

// Not wrapped in Guard, so an exception from the table reaches the caller.
bool TTableEngine::Deleted() const { return table_ && table_->Deleted(); }

bool TTableEngine::Recall() {
  return Guard([&] {
    if (!table_) throw tables::TableError("no table is open");
    table_->Recall();
  });
}

bool TTableEngine::Pack() {
  return Guard([&] {
    if (!table_) throw tables::TableError("no table is open");
    table_->Pack();
  });
}

bool TTableEngine::Go(uint32_t rec) {
  bool ok = false;
  Guard([&] {
    if (table_) ok = table_->Go(rec);
  });
  return ok;
}

uint32_t TTableEngine::RecNo() const { return table_ ? table_->RecNo() : 0; }
uint32_t TTableEngine::RecCount() const { return table_ ? table_->RecCount() : 0; }
int TTableEngine::IndexOrd() const { return table_ ? table_->Order() : 0; }

// Not wrapped in Guard either, and it leaves lastError_ unchanged.
bool TTableEngine::BlobToFile(const std::string& field, const std::string& path) {
  return table_ && table_->MemoToFile(field, path);
}

// Post runs right after the file is read, so the memo and its record are written before this
// returns.
bool TTableEngine::Replace(const std::string& field, int kind, const std::string& path) {
  return Guard([&] {
    if (!table_) throw tables::TableError("no table is open");
    if (kind != kReplaceFromFile) throw tables::TableError("only replacing from a file is supported");
    table_->FileToMemo(field, path);
    table_->Post();
  });
}

// Returns 0 for every property and value.
int TTableEngine::SysProp(int /*property*/, int /*value*/) { return 0; }

}  // namespace orv

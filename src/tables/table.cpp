/*
 * Runs one DBF table together with its FPT memo file and CDX index. The table keeps a record
 * buffer with a browse, edit or append state; Post writes pending memos, then the record, then
 * updates each tag's in-memory keys. Tags are read lazily from the index bytes, rebuilt from the
 * table when damaged or stale, and written back whole through a temporary file. Before any change,
 * a mark is set in the index so a crash is noticed at the next open. Pack and Create write
 * temporary files and rename them into place. Navigation maps order positions to record numbers
 * through the current tag, the filter and the deleted switch.
 */
#include "tables/table.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/byte_order.h"
#include "tables/engine_switches.h"
#include "tables/sorted_keys.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

std::function<void(const std::string&)>& LogSink() {
  // By default, messages go to standard error. SetTableLog replaces this sink, and an empty
  // function turns logging off because Log tests the sink before calling it.
  static std::function<void(const std::string&)> sink = [](const std::string& text) {
    std::cerr << "tables: " << text << "\n";
  };
  return sink;
}

void Log(const std::string& text) {
  if (LogSink()) LogSink()(text);
}

std::string UpperCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Trim(const std::string& s) {
  // Only leading spaces are skipped here; trailing spaces and NULs go through TrimRight.
  const size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : TrimRight(s.substr(start));
}

// The file beside `path` with another extension, in the letter case of the
// table's own extension unless a file in the other case already exists.
std::string SiblingPath(FileSystem& fs, const std::string& path, const std::string& upperExtension) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string ownExtension = hasExtension ? path.substr(dot + 1) : std::string();
  // Any lowercase letter in the table's extension makes the sibling lowercase. Example:
  // "data/Cust.dbf" with "CDX" prefers "data/Cust.cdx", but returns "data/Cust.CDX" when only that
  // file exists.
  const bool lower = std::any_of(ownExtension.begin(), ownExtension.end(),
                                 [](char c) { return std::islower(static_cast<unsigned char>(c)); });
  std::string lowerExtension = upperExtension;
  for (char& c : lowerExtension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string preferred = stem + "." + (lower ? lowerExtension : upperExtension);
  const std::string other = stem + "." + (lower ? upperExtension : lowerExtension);
  if (!fs.Exists(preferred) && fs.Exists(other)) return other;
  return preferred;
}

std::string NumberKey(double value) {
  // NaN and both zeros all map to +0.0, so they share one key.
  if (value == 0 || std::isnan(value)) value = 0.0;  // -0.0 sorts with +0.0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Flipping the sign bit of a non-negative number and every bit of a negative one makes the
  // big-endian bytes compare in numeric order. Example: -1.0 gives 0x400F..., 0.0 gives 0x8000...,
  // and 1.0 gives 0xBFF0....
  bits = value < 0 ? ~bits : bits ^ (1ull << 63);
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

bool ValidTagName(const std::string& name) {
  // Tag names are 1 to 10 characters long, start with a letter and contain only letters, digits
  // and underscores.
  if (name.empty() || name.size() > 10 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string FormatNumber(double value, const FieldDef& field) {
  if (!std::isfinite(value)) throw TableError("field " + field.name + ": not a finite number");
  const std::string digits = DecimalText(value, field.decimals);
  if (static_cast<int>(digits.size()) > field.length)
    throw TableError("field " + field.name + ": " + digits + " does not fit N(" +
                     std::to_string(field.length) + "," + std::to_string(field.decimals) + ")");
  // The digits are right-aligned with leading spaces to fill the whole field width; text longer
  // than the field is rejected above instead of being cut.
  return std::string(static_cast<size_t>(field.length) - digits.size(), ' ') + digits;
}

}  // namespace

void SetTableLog(std::function<void(const std::string&)> log) { LogSink() = std::move(log); }

struct Table::Tag {
  // keys always stays in ascending order, even for a descending tag; RecAt and TagKeys reverse it
  // when needed. loaded is false until the keys have been read from the index bytes or rebuilt.
  CdxTagHeader header;
  Expression key;
  Expression condition;
  ValueType keyType = ValueType::kCharacter;
  char fill = ' ';
  bool loaded = false;
  SortedKeys keys;  // ascending: key bytes, then record number
};

class Table::RecordView : public RecordSource {
 public:
  // The view holds a reference to the record bytes, not a copy, so those bytes must outlive it.
  // pendingMemos lets unsaved memo text show through in place of what the file holds.
  RecordView(const Table& table, const std::string& bytes, uint32_t rec,
             const std::map<int, std::string>* pendingMemos = nullptr)
      : table_(table), bytes_(bytes), rec_(rec), pending_(pendingMemos) {}

  Value FieldValue(int index) const override {
    const FieldDef& f = table_.header_.fields[static_cast<size_t>(index)];
    const std::string raw = bytes_.substr(f.offset, static_cast<size_t>(f.length));
    switch (f.type) {
      case 'C': return Value::Character(raw);
      case 'N': case 'F': {
        const std::string t = Trim(raw);
        // A blank numeric field reads as 0, and strtod turns any text it cannot parse into 0 as
        // well.
        return Value::Numeric(t.empty() ? 0.0 : std::strtod(t.c_str(), nullptr));
      }
      case 'D': return Value::Date(JulianFromDtos(raw));
      // Only T, t, Y and y count as true; a blank or a question mark reads as false.
      case 'L': return Value::Logical(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
      case 'M': {
        if (pending_) {
          auto it = pending_->find(index);
          if (it != pending_->end()) return Value::Character(it->second);
        }
        return Value::Character(table_.ReadMemoRef(bytes_, f));
      }
      default: return Value::Character(raw);
    }
  }
  bool IsDeleted() const override { return bytes_[0] == '*'; }
  uint32_t RecNo() const override { return rec_; }

 private:
  const Table& table_;
  const std::string& bytes_;
  uint32_t rec_;
  const std::map<int, std::string>* pending_;
};

// ----------------------------------------------------------------------------
// Create, open, close

void Table::Create(const std::string& path, const std::vector<FieldSpec>& fields, FileSystem& fs) {
  const std::vector<FieldDef> defs = MakeFieldDefs(fields);
  // The lock is tried on a separate descriptor that closes at the end of this statement; it only
  // checks that no other holder has the table open.
  if (fs.Exists(path) && !fs.Open(path, OpenMode::kRead)->TryLockExclusive())
    throw TableLockedError("table \"" + path + "\" is in use and cannot be replaced");
  DbfHeader header = NewDbfHeader(defs);
  // The memo file first: a DBF that exists always has its FPT.
  if (header.HasMemo())
    MemoFile::Create(fs, SiblingPath(fs, path, "FPT"), static_cast<uint32_t>(Switches().memoBlockSize));
  // The new DBF is written under a temporary name and renamed last, so a crash leaves the old
  // table in place. Any stale index is removed before the rename, because its keys would not match
  // the empty table.
  const std::string temp = path + ".new";
  {
    auto file = fs.Open(temp, OpenMode::kCreate);
    std::string bytes = FormatDbfHeader(header);
    bytes += kDbfEndOfFile;
    file->WriteAt(0, bytes.data(), bytes.size());
    file->Sync();
  }
  fs.Remove(SiblingPath(fs, path, "CDX"));
  fs.Rename(temp, path);
}

Table::Table(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(fs) {}

Table::~Table() {
  try {
    // Close can throw while it posts an edit or writes the index. A destructor must not throw, so
    // the failure is only logged.
    Close();
  } catch (const std::exception& e) {
    Log("closing " + path_ + " failed: " + e.what());
  }
}

std::unique_ptr<Table> Table::Open(const std::string& path, FileSystem& fs) {
  std::unique_ptr<Table> table(new Table(path, fs));
  table->OpenFiles();
  const std::string journal = path + ".pack";
  const std::string tempDbf = path + ".tmp";
  const std::string tempMemo = SiblingPath(fs, path, "FPT") + ".tmp";
  // The recovery renames the memo file first and the DBF second, the same order Pack uses, so a
  // pack that stopped between the two renames is completed. This needs write access, so a
  // read-only open leaves the journal for later.
  if (fs.Exists(journal) && !table->readOnly_) {
    // A pack finished writing its new files but did not swap them all in.
    Log("finishing an interrupted pack of " + path);
    if (fs.Exists(tempMemo)) fs.Rename(tempMemo, SiblingPath(fs, path, "FPT"));
    if (fs.Exists(tempDbf)) fs.Rename(tempDbf, path);
    fs.Remove(journal);
    // Reopen what is now the table (a second lock on the same file from this
    // process would fail while the first descriptor is open).
    table->dbf_.reset();
    table->memo_.reset();
    table->OpenFiles();
  } else if (!table->readOnly_) {
    // Leftovers of a pack or a create that stopped before their swap.
    for (const std::string& leftover : {tempDbf, tempMemo, path + ".new", table->IndexPath() + ".tmp"})
      if (fs.Exists(leftover)) fs.Remove(leftover);
  }
  // The index is loaded after any recovery so that its keys are checked against the final record
  // count.
  table->LoadIndex();
  table->GoTop();
  return table;
}

void Table::OpenFiles() {
  std::unique_ptr<File> raw;
  try {
    // The open fails with TableError when the file cannot be opened for writing; the fallback then
    // opens it for reading only.
    raw = fs_.Open(path_, OpenMode::kReadWrite);
    readOnly_ = false;
  } catch (const TableError&) {
    // A table on read-only media or without write permission is still
    // readable; repairs then stay in memory and changes fail.
    raw = fs_.Open(path_, OpenMode::kRead);
    readOnly_ = true;
  }
  auto file = std::make_unique<CachedFile>(std::move(raw));
  // The lock is taken before the header is read, so no other holder can change the table while it
  // is parsed.
  if (!file->TryLockExclusive())
    throw TableLockedError("table \"" + path_ + "\" is in use (opened exclusively by another program or window)");
  std::string head(kDbfFixedHeaderSize, '\0');
  // The header is read in two passes: the fixed part first, which gives the full header length,
  // then the whole header. A short read shrinks the buffer, and parsing then reports the damage.
  head.resize(file->ReadAt(0, head.data(), head.size()));
  const uint16_t headerLength = DbfHeaderLength(head);
  head.resize(headerLength);
  head.resize(file->ReadAt(0, head.data(), headerLength));
  bool cut = false;
  try {
    // ParseDbfHeader sets cut when the file holds fewer complete records than the header counts;
    // recordCount then counts only the complete ones.
    header_ = ParseDbfHeader(head, file->Size(), &cut);
  } catch (const TableError& e) {
    throw TableError("table \"" + path_ + "\": " + e.what());
  }
  if (cut)
    Log("table " + path_ + ": the header counts more records than the file holds; using the " +
        std::to_string(header_.recordCount) + " complete records");
  memo_.reset();
  if (header_.HasMemo()) {
    const std::string memoPath = SiblingPath(fs_, path_, "FPT");
    if (!fs_.Exists(memoPath)) throw TableError("table \"" + path_ + "\": its memo file " + memoPath + " is missing");
    try {
      memo_ = std::make_unique<MemoFile>(std::make_unique<CachedFile>(
          fs_.Open(memoPath, readOnly_ ? OpenMode::kRead : OpenMode::kReadWrite)));
    } catch (const TableError& e) {
      throw TableError("memo file " + memoPath + ": " + e.what());
    }
  }
  // dbf_ is assigned only after the memo file has opened, so a failure above leaves the previous
  // state as it was.
  dbf_ = std::move(file);
  record_.assign(header_.recordLength, ' ');
}

void Table::Close() {
  if (!dbf_) return;
  // Posting can throw, for example on a read-only table; the files then stay open.
  AutoPost();
  if (indexDirty_) WriteIndex();
  dbf_.reset();
  memo_.reset();
  tags_.clear();
  foreignTags_.clear();
}

void Table::Flush() {
  AutoPost();
  if (indexDirty_) WriteIndex();
  if (dbf_) dbf_->Sync();
  if (memo_) memo_->Sync();
}

std::string Table::IndexPath() const { return SiblingPath(fs_, path_, "CDX"); }

int Table::FieldIndex(const std::string& upperName) const {
  for (size_t i = 0; i < header_.fields.size(); ++i)
    if (header_.fields[i].name == upperName) return static_cast<int>(i);
  return -1;
}

ValueType Table::FieldType(int index) const { return FieldValueType(header_.fields[static_cast<size_t>(index)].type); }

int Table::FieldNumber(const std::string& name) const { return FieldIndex(UpperCase(name)); }

int Table::RequireField(const std::string& name) const {
  const int index = FieldNumber(name);
  if (index < 0) throw TableError("table \"" + path_ + "\" has no field \"" + name + "\"");
  return index;
}

// ----------------------------------------------------------------------------
// Records

void Table::ReadRecord(uint32_t rec, std::string& out) const {
  out.resize(header_.recordLength);
  // Records are numbered from 1. Example: with headerLength 328 and recordLength 50, record 3
  // starts at 328 + 2 × 50 = 428.
  const uint64_t offset = header_.headerLength + static_cast<uint64_t>(rec - 1) * header_.recordLength;
  if (dbf_->ReadAt(offset, out.data(), out.size()) != out.size())
    throw TableError("table \"" + path_ + "\": record " + std::to_string(rec) + " is cut short");
}

void Table::WriteRecordBytes(uint32_t rec, const std::string& bytes) {
  const uint64_t offset = header_.headerLength + static_cast<uint64_t>(rec - 1) * header_.recordLength;
  dbf_->WriteAt(offset, bytes.data(), bytes.size());
}

void Table::LoadCurrent(uint32_t rec) {
  ReadRecord(rec, record_);
  recNo_ = rec;
  eof_ = bof_ = false;
  state_ = EditState::kBrowse;
  pendingMemos_.clear();
}

void Table::SetEof() {
  // End of file is shown as record count + 1 with a blank buffer.
  recNo_ = header_.recordCount + 1;
  record_.assign(header_.recordLength, ' ');
  eof_ = true;
  state_ = EditState::kBrowse;
  pendingMemos_.clear();
}

std::string Table::ReadMemoRef(const std::string& record, const FieldDef& field) const {
  const std::string raw = record.substr(field.offset, static_cast<size_t>(field.length));
  uint32_t block = 0;
  // A 4-byte memo field holds the block number as a little-endian integer,
  // a 10-byte one as right-aligned digits.
  if (field.length == 4) {
    block = LoadLe32(raw.data());
  } else {
    if (raw[0] == '\0') return {};
    const std::string digits = Trim(raw);
    if (digits.empty()) return {};
    for (char c : digits) {
      if (c < '0' || c > '9') throw TableError("field " + field.name + " holds a damaged memo reference");
      // This check keeps block * 10 + 9 within 32 bits: 429496728 × 10 + 9 = 4294967289 still
      // fits.
      if (block > 429496728u) throw TableError("field " + field.name + " holds a damaged memo reference");
      block = block * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  // Block 0, a blank field and a field whose first byte is NUL all mean that there is no memo;
  // each returns empty text without reading the memo file.
  if (block == 0) return {};
  if (!memo_) throw TableError("table \"" + path_ + "\" has no memo file");
  return memo_->Read(block);
}

void Table::SetMemoRef(std::string& record, const FieldDef& field, uint32_t block) const {
  if (field.length == 4) {
    StoreLe32(&record[field.offset], block);
    return;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%10u", block);
  // "%10u" right-aligns the number in 10 characters. Block 0 is written as ten spaces, which
  // ReadMemoRef reads back as no memo.
  record.replace(field.offset, 10, block ? std::string(buf) : std::string(10, ' '));
}

void Table::WriteMemos(std::string& record) {
  for (const auto& [index, bytes] : pendingMemos_) {
    const FieldDef& f = header_.fields[static_cast<size_t>(index)];
    // Empty text clears the reference instead of storing a memo. Any other text takes new blocks
    // at the end of the memo file; the blocks the field used before stay unused until a pack.
    SetMemoRef(record, f, bytes.empty() ? 0 : memo_->Append(bytes));
  }
  pendingMemos_.clear();
}

// ----------------------------------------------------------------------------
// Field access

Value Table::GetValue(int field) const {
  if (field < 0 || static_cast<size_t>(field) >= header_.fields.size()) throw TableError("no such field number");
  // The pending memos are passed in so that a memo set but not yet posted reads back with its new
  // text.
  return RecordView(*this, record_, recNo_, &pendingMemos_).FieldValue(field);
}

std::string Table::GetString(const std::string& field) const {
  const int index = RequireField(field);
  const FieldDef& f = header_.fields[static_cast<size_t>(index)];
  if (f.type == 'M') return GetValue(index).text;
  const std::string raw = record_.substr(f.offset, static_cast<size_t>(f.length));
  // Numeric fields lose both leading and trailing blanks; the other types keep leading spaces.
  return f.type == 'N' || f.type == 'F' ? Trim(raw) : TrimRight(raw);
}

void Table::BeginChange() {
  if (state_ == EditState::kBrowse) Edit();
}

void Table::SetValue(const std::string& field, const Value& value) {
  const int index = RequireField(field);
  const FieldDef& f = header_.fields[static_cast<size_t>(index)];
  const ValueType wanted = FieldValueType(f.type);
  if (value.type != wanted)
    throw TableError("field " + f.name + " takes a " + ValueTypeName(wanted) + " value, not " +
                     ValueTypeName(value.type));
  BeginChange();
  std::string text;
  switch (f.type) {
    // Memo text is kept in pendingMemos_ until Post, so the record bytes do not change here.
    case 'M': pendingMemos_[index] = value.text; return;
    case 'N': case 'F': text = FormatNumber(value.number, f); break;
    case 'D': text = DtosFromJulian(value.julian); break;
    case 'L': text = value.logical ? "T" : "F"; break;
    default: text = value.text; break;
  }
  // The text is cut or padded with spaces to the exact field width before it replaces the field's
  // bytes.
  text.resize(static_cast<size_t>(f.length), ' ');
  record_.replace(f.offset, static_cast<size_t>(f.length), text);
}

void Table::SetString(const std::string& field, const std::string& text) {
  const int index = RequireField(field);
  switch (header_.fields[static_cast<size_t>(index)].type) {
    case 'N': case 'F': {
      const std::string t = Trim(text);
      // Blank text stores 0; text that strtod cannot parse also becomes 0.
      SetValue(field, Value::Numeric(t.empty() ? 0 : std::strtod(t.c_str(), nullptr)));
      return;
    }
    case 'D': SetValue(field, Value::Date(JulianFromDtos(text))); return;
    case 'L': {
      // An empty string means false; otherwise only a first letter of T or Y, in either case,
      // means true.
      const char c = text.empty() ? 'F' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      SetValue(field, Value::Logical(c == 'T' || c == 'Y'));
      return;
    }
    default: SetValue(field, Value::Character(text));
  }
}

void Table::SetNumber(const std::string& field, double number) { SetValue(field, Value::Numeric(number)); }
void Table::SetDate(const std::string& field, int32_t julian) { SetValue(field, Value::Date(julian)); }
void Table::SetLogical(const std::string& field, bool value) { SetValue(field, Value::Logical(value)); }

std::string Table::GetMemo(const std::string& field) const {
  const int index = RequireField(field);
  if (header_.fields[static_cast<size_t>(index)].type != 'M') throw TableError("field " + field + " is not a memo");
  return GetValue(index).text;
}

void Table::SetMemo(const std::string& field, const std::string& bytes) {
  const int index = RequireField(field);
  if (header_.fields[static_cast<size_t>(index)].type != 'M') throw TableError("field " + field + " is not a memo");
  SetValue(field, Value::Character(bytes));
}

bool Table::MemoToFile(const std::string& field, const std::string& path) const {
  try {
    const std::string bytes = GetMemo(field);
    auto file = fs_.Open(path, OpenMode::kCreate);
    file->WriteAt(0, bytes.data(), bytes.size());
    // Only a TableError becomes false with a log message; other exceptions still reach the caller.
    return true;
  } catch (const TableError& e) {
    Log(e.what());
    return false;
  }
}

void Table::FileToMemo(const std::string& field, const std::string& path) {
  SetMemo(field, ReadWholeFile(fs_, path));
}

Value Table::Evaluate(const Expression& expression) const {
  return expression.Evaluate(RecordView(*this, record_, recNo_, &pendingMemos_));
}

// ----------------------------------------------------------------------------
// Editing

void Table::Append() {
  AutoPost();
  // recBeforeAppend_ is the record that Cancel returns to; 0 means that Cancel goes to end of
  // file.
  recBeforeAppend_ = eof_ ? 0 : recNo_;
  record_.assign(header_.recordLength, ' ');
  // Nothing is written until Post; recNo_ shows the number the new record will get.
  recNo_ = header_.recordCount + 1;
  eof_ = bof_ = false;
  state_ = EditState::kAppend;
  pendingMemos_.clear();
}

void Table::Edit() {
  if (state_ != EditState::kBrowse) return;
  if (eof_ || recNo_ == 0 || recNo_ > header_.recordCount) throw TableError("there is no current record to edit");
  // original_ holds the record as it was before the change. Cancel restores it, and Post uses it
  // to find the old tag keys.
  original_ = record_;
  state_ = EditState::kEdit;
}

void Table::Cancel() {
  if (state_ == EditState::kBrowse) return;
  const EditState was = state_;
  state_ = EditState::kBrowse;
  pendingMemos_.clear();
  if (was == EditState::kEdit) {
    record_ = original_;
  } else if (recBeforeAppend_ != 0) {
    LoadCurrent(recBeforeAppend_);
  } else {
    SetEof();
  }
}

void Table::AutoPost() {
  if (state_ != EditState::kBrowse) Post();
}

void Table::Post() {
  if (state_ == EditState::kBrowse) return;
  // The index is marked before any byte changes. On a read-only table this throws, so nothing is
  // written at all.
  MarkIndexDirty();
  if (!pendingMemos_.empty() && !memo_) throw TableError("table \"" + path_ + "\" has no memo file");
  // Memos are appended before the record is written, so a stored record only refers to blocks that
  // already exist.
  WriteMemos(record_);
  if (state_ == EditState::kAppend) {
    // Record first, the count second: a crash in between leaves bytes past
    // the counted records, which readers ignore and the next append reuses.
    const uint32_t rec = header_.recordCount + 1;
    std::string bytes = record_;
    bytes += kDbfEndOfFile;
    WriteRecordBytes(rec, bytes);
    const std::string dateAndCount = FormatDbfDateAndCount(rec);
    dbf_->WriteAt(kDbfDateOffset, dateAndCount.data(), dateAndCount.size());
    header_.recordCount = rec;
    recNo_ = rec;
    // A new record has no old keys, so only the new keys are added.
    UpdateTags(nullptr, record_, rec);
  } else {
    WriteRecordBytes(recNo_, record_);
    UpdateTags(&original_, record_, recNo_);
  }
  state_ = EditState::kBrowse;
  eof_ = bof_ = false;
}

void Table::Delete() {
  AutoPost();
  if (eof_ || recNo_ > header_.recordCount) throw TableError("there is no current record to delete");
  // A record that is already deleted is left alone, and the index is not marked.
  if (record_[0] == '*') return;
  MarkIndexDirty();
  std::string before = record_;
  record_[0] = '*';
  // Only the deletion flag byte is rewritten on disk.
  WriteRecordBytes(recNo_, record_.substr(0, 1));
  // Tags are updated as well, since a key or FOR condition may read the deletion flag.
  UpdateTags(&before, record_, recNo_);
}

void Table::Recall() {
  AutoPost();
  if (eof_ || recNo_ > header_.recordCount) throw TableError("there is no current record to recall");
  if (record_[0] != '*') return;
  MarkIndexDirty();
  std::string before = record_;
  record_[0] = ' ';
  WriteRecordBytes(recNo_, record_.substr(0, 1));
  UpdateTags(&before, record_, recNo_);
}

bool Table::Deleted() const { return !eof_ && record_[0] == '*'; }

// ----------------------------------------------------------------------------
// Pack

void Table::Pack() {
  AutoPost();
  MarkIndexDirty();
  const std::string tempDbf = path_ + ".tmp";
  const std::string memoPath = SiblingPath(fs_, path_, "FPT");
  const std::string tempMemo = memoPath + ".tmp";
  const std::string journal = path_ + ".pack";
  {
    std::unique_ptr<MemoFileWriter> newMemo;
    // Live memos are copied into a new memo file, so blocks that no record uses are left out and
    // references are renumbered.
    if (memo_) newMemo = std::make_unique<MemoFileWriter>(memo_->BlockSize());
    auto out = fs_.Open(tempDbf, OpenMode::kCreate);
    DbfHeader header = header_;
    header.recordCount = 0;
    std::string headerBytes = FormatDbfHeader(header);
    out->WriteAt(0, headerBytes.data(), headerBytes.size());
    std::string chunk, record;
    uint64_t offset = header.headerLength;
    // Deleted records are skipped, so the kept records get new numbers starting at 1.
    for (uint32_t rec = 1; rec <= header_.recordCount; ++rec) {
      ReadRecord(rec, record);
      if (record[0] == '*') continue;
      for (const auto& f : header_.fields) {
        if (f.type != 'M') continue;
        const std::string memo = ReadMemoRef(record, f);
        SetMemoRef(record, f, memo.empty() ? 0 : newMemo->Add(memo));
      }
      chunk += record;
      ++header.recordCount;
      // Records are written in chunks of about 1 MiB, so memory use does not grow with the size of
      // the table.
      if (chunk.size() >= (1u << 20)) {
        out->WriteAt(offset, chunk.data(), chunk.size());
        offset += chunk.size();
        chunk.clear();
      }
    }
    chunk += kDbfEndOfFile;
    out->WriteAt(offset, chunk.data(), chunk.size());
    const std::string dateAndCount = FormatDbfDateAndCount(header.recordCount);
    // The record count is written after all records are written.
    out->WriteAt(kDbfDateOffset, dateAndCount.data(), dateAndCount.size());
    out->Sync();
    if (newMemo) {
      auto memoOut = fs_.Open(tempMemo, OpenMode::kCreate);
      const std::string& bytes = newMemo->Bytes();
      memoOut->WriteAt(0, bytes.data(), bytes.size());
      memoOut->Sync();
    }
    // The journal is written only after both temporary files are synced; if it exists at the next
    // open, the files are complete and Open finishes the renames.
    auto journalFile = fs_.Open(journal, OpenMode::kCreate);
    journalFile->WriteAt(0, "pack", 4);
    journalFile->Sync();
  }
  // The memo file is renamed before the DBF, the order Open's recovery also follows.
  if (memo_) fs_.Rename(tempMemo, memoPath);
  fs_.Rename(tempDbf, path_);
  fs_.Remove(journal);
  // The renamed files are new files, so they are reopened, and every tag is rebuilt because record
  // numbers have changed.
  OpenFiles();
  RebuildAllTags("");
  WriteIndex();
  GoTop();
}

// ----------------------------------------------------------------------------
// Indexes

Table::Tag Table::MakeTag(const CdxTagHeader& header) const {
  Tag tag;
  tag.header = header;
  tag.key = Compile(header.keyExpression);
  if (!header.forExpression.empty()) {
    tag.condition = Compile(header.forExpression);
    if (tag.condition.ResultType() != ValueType::kLogical)
      throw TableError("the FOR condition \"" + header.forExpression + "\" is not logical");
  }
  tag.keyType = tag.key.ResultType();
  // A logical key must be 1 byte long and a numeric or date key 8 bytes; a character key may have
  // any length here.
  const int expected = tag.keyType == ValueType::kLogical ? 1 : (tag.keyType == ValueType::kCharacter ? 0 : 8);
  if (expected != 0 && header.keyLength != expected)
    throw TableError("tag " + header.name + " has key length " + std::to_string(header.keyLength) +
                     " for a " + ValueTypeName(tag.keyType) + " key");
  // Binary keys (numbers and dates) are padded with zero bytes when compressed; text and logical
  // keys are padded with spaces.
  tag.fill = tag.keyType == ValueType::kCharacter || tag.keyType == ValueType::kLogical ? ' ' : '\0';
  return tag;
}

std::string Table::KeyFor(const Tag& tag, const RecordView& record) const {
  const Value v = tag.key.Evaluate(record);
  switch (tag.keyType) {
    case ValueType::kNumeric: return NumberKey(v.number);
    case ValueType::kDate: return NumberKey(v.julian);
    case ValueType::kLogical: return v.logical ? "T" : "F";
    case ValueType::kCharacter: break;
  }
  std::string key = v.text;
  // Character keys are cut or padded with spaces to the tag's key length, so every key in a tag
  // has the same size.
  key.resize(tag.header.keyLength, ' ');
  return key;
}

bool Table::InTag(const Tag& tag, const RecordView& record) const {
  return tag.condition.Empty() || tag.condition.IsTrue(record);
}

void Table::RebuildAllTags(const std::string& why) {
  if (!why.empty()) Log(why);
  indexDirty_ = true;
  // Each record is read once and run through every tag's expressions.
  std::vector<std::vector<KeyEntry>> keys(tags_.size());
  for (auto& k : keys) k.reserve(header_.recordCount);
  std::string record;
  for (uint32_t rec = 1; rec <= header_.recordCount; ++rec) {
    ReadRecord(rec, record);
    const RecordView view(*this, record, rec);
    for (size_t i = 0; i < tags_.size(); ++i)
      if (InTag(tags_[i], view)) keys[i].push_back({KeyFor(tags_[i], view), rec});
  }
  for (size_t i = 0; i < tags_.size(); ++i) {
    auto& k = keys[i];
    std::sort(k.begin(), k.end());
    if (tags_[i].header.unique)
      k.erase(std::unique(k.begin(), k.end(), [](const KeyEntry& a, const KeyEntry& b) { return a.key == b.key; }),
              k.end());
    tags_[i].keys.Assign(std::move(k));
    tags_[i].loaded = true;
  }
  // The stored index bytes are dropped, since the keys in memory now replace them. A tag that is
  // not yet loaded can no longer be read from them afterwards. tagVersion_ invalidates the cached
  // navigation position.
  cdxBytes_.clear();
  indexDirty_ = true;
  ++tagVersion_;
}

void Table::BuildTagFromTable(Tag& tag) {
  std::vector<Tag> others;
  // tags_ briefly holds only this tag, so RebuildAllTags builds just this one. The other tags are
  // put back whether the build succeeds or throws.
  std::swap(others, tags_);
  tags_.push_back(std::move(tag));
  try {
    RebuildAllTags("");
  } catch (...) {
    tag = std::move(tags_.front());
    tags_ = std::move(others);
    throw;
  }
  tag = std::move(tags_.front());
  tags_ = std::move(others);
}

void Table::LoadTag(Tag& tag) {
  if (tag.loaded) return;
  try {
    std::vector<KeyEntry> keys = ReadCdxTagKeys(cdxBytes_, tag.header, tag.fill);
    // A key that points past the last record is treated like damage in the index, and the tag is
    // rebuilt.
    for (const auto& k : keys)
      if (k.rec > header_.recordCount)
        throw TableError("tag " + tag.header.name + " points to record " + std::to_string(k.rec) + " of " +
                         std::to_string(header_.recordCount));
    tag.keys.Assign(std::move(keys));
    tag.loaded = true;
  } catch (const TableError& e) {
    Log("index " + IndexPath() + ", tag " + tag.header.name + ": " + e.what() + "; rebuilt from the table");
    BuildTagFromTable(tag);
    // The rebuilt keys must be written back; a read-only table keeps them only in memory, since
    // MarkIndexDirty would throw there.
    if (!readOnly_) MarkIndexDirty();
  }
}

void Table::LoadIndex() {
  tags_.clear();
  foreignTags_.clear();
  cdxBytes_.clear();
  order_ = 0;
  indexDirty_ = indexMarkedOnDisk_ = false;
  const std::string path = IndexPath();
  if (!fs_.Exists(path)) {
    // A table without an index file loses its has-index flag, unless it is read-only, in which
    // case SetHeaderFlags does nothing.
    if (header_.flags & kDbfHasCdxFlag) SetHeaderFlags(header_.flags & ~kDbfHasCdxFlag);
    return;
  }
  std::string bytes = ReadWholeFile(fs_, path);
  CdxDirectory directory;
  try {
    directory = ReadCdxDirectory(bytes);
  } catch (const TableError& e) {
    Log("index " + path + " cannot be read (" + e.what() + "); it is removed");
    // An index whose directory cannot be read is deleted and the flag cleared; the table then has
    // no tags.
    fs_.Remove(path);
    SetHeaderFlags(header_.flags & ~kDbfHasCdxFlag);
    return;
  }
  cdxBytes_ = std::move(bytes);
  for (size_t i = 0; i < directory.tags.size(); ++i) {
    try {
      tags_.push_back(MakeTag(directory.tags[i]));
    } catch (const TableError& e) {
      // A tag whose expression cannot be compiled, or whose key length is wrong, is kept as a
      // foreign tag.
      KeepForeignTag(directory.tags[i], i, e.what());
    }
  }
  if (!foreignTags_.empty() && directory.stamp.present)
    Log("index " + path + ": this program changed the table since the tags above were last built; "
        "they are stale until the program that made them rebuilds them");
  // A present stamp that shows no clean close, or a record count other than the table's, means the
  // keys may be stale, so all tags are rebuilt and written back.
  if (directory.stamp.present && (!directory.stamp.clean || directory.stamp.recordCount != header_.recordCount)) {
    RebuildAllTags("index " + path + " was not closed cleanly with this table; rebuilt from the table");
    WriteIndex();
    return;
  }
  if (!directory.stamp.present) {
    // Written by another program: check every key against the table.
    std::vector<std::vector<KeyEntry>> stored;
    bool readable = true;
    for (auto& tag : tags_) {
      try {
        // The stored keys are read before the rebuild, because RebuildAllTags clears cdxBytes_.
        stored.push_back(ReadCdxTagKeys(cdxBytes_, tag.header, tag.fill));
      } catch (const TableError&) {
        readable = false;
        stored.emplace_back();
      }
    }
    RebuildAllTags("");
    bool same = readable;
    for (size_t i = 0; same && i < tags_.size(); ++i) same = stored[i] == tags_[i].keys.Flatten();
    // If the keys match, the rebuilt tags stay in memory and the file is not written; only a
    // mismatch or an unreadable tag causes a write.
    indexDirty_ = false;
    if (!same) {
      Log("index " + path + " does not match the table; rebuilt from the table");
      WriteIndex();
    }
  }
}

// A tag this engine cannot evaluate stays in the file for the program that
// made it. Its keys are read once so that a rewrite of the index carries
// them over unchanged; the fill byte of its compressed keys is guessed from
// the keys themselves (binary keys, numbers and dates, use zeros).
void Table::KeepForeignTag(const CdxTagHeader& header, size_t position, const std::string& why) {
  const std::string path = IndexPath();
  ForeignTag foreign{header, {}, ' ', position};
  try {
    // The keys are read once with a space fill. If any byte is below 0x20, the keys are taken to
    // be binary and read again with a zero fill.
    foreign.keys = ReadCdxTagKeys(cdxBytes_, header, ' ');
    const bool binary = std::any_of(foreign.keys.begin(), foreign.keys.end(), [](const KeyEntry& k) {
      return std::any_of(k.key.begin(), k.key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    });
    if (binary) {
      foreign.fill = '\0';
      foreign.keys = ReadCdxTagKeys(cdxBytes_, header, '\0');
    }
  } catch (const TableError& e) {
    Log("index " + path + ": tag " + header.name + " cannot be read (" + e.what() + "); it is left out");
    return;
  }
  Log("index " + path + ": tag " + header.name + " is kept but not used (" + why + ")");
  foreignTags_.push_back(std::move(foreign));
}

void Table::SetHeaderFlags(uint8_t flags) {
  // Nothing is written when the flag byte is unchanged or the table is read-only.
  if (header_.flags == flags || readOnly_) return;
  header_.flags = flags;
  dbf_->WriteAt(kDbfFlagsOffset, &flags, 1);
}

void Table::MarkIndexDirty() {
  // Once the mark is both in memory and on disk, later changes skip the file open.
  if (indexDirty_ && indexMarkedOnDisk_) return;
  indexDirty_ = true;
  if (readOnly_) throw TableError("table \"" + path_ + "\" is read-only");
  // With no tags, or with the mark already on disk, only the in-memory dirty state changes.
  if (indexMarkedOnDisk_ || (tags_.empty() && foreignTags_.empty())) return;
  const std::string path = IndexPath();
  if (!fs_.Exists(path)) return;
  // The mark must be on disk before the table changes, so a crash between
  // the two is seen at the next open.
  auto file = fs_.Open(path, OpenMode::kReadWrite);
  // The byte is only written when the file is at least 1024 bytes long; a shorter file is still
  // treated as marked.
  if (file->Size() >= 1024) {
    const char zero = 0;
    file->WriteAt(kCdxCleanMarkOffset, &zero, 1);
    file->Sync();
  }
  indexMarkedOnDisk_ = true;
}

void Table::WriteIndex() {
  if ((tags_.empty() && foreignTags_.empty()) || readOnly_) {
    indexDirty_ = false;
    return;
  }
  // Every tag must be loaded before the file is replaced, because cdxBytes_ is cleared after the
  // write.
  for (auto& tag : tags_) LoadTag(tag);
  std::vector<std::vector<KeyEntry>> keys;
  keys.reserve(tags_.size());
  for (const auto& tag : tags_) keys.push_back(tag.keys.Flatten());
  std::vector<CdxTagToWrite> list;
  for (size_t i = 0; i < tags_.size(); ++i) list.push_back({&tags_[i].header, &keys[i], tags_[i].fill});
  for (auto& foreign : foreignTags_) {
    // A pack renumbers the rows: entries past the end would send the other
    // program out of the table, so they go; the rest stay as they were.
    std::erase_if(foreign.keys, [&](const KeyEntry& k) { return k.rec > header_.recordCount; });
    // Foreign tags return to their original place in the directory, clamped to the end of the
    // list.
    const size_t at = std::min(foreign.position, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), {&foreign.header, &foreign.keys, foreign.fill});
  }
  CdxStamp stamp;
  // The stamp records a clean close and the current record count; LoadIndex compares both at the
  // next open.
  stamp.present = stamp.clean = true;
  stamp.recordCount = header_.recordCount;
  const std::string bytes = WriteCdx(list, stamp);
  const std::string path = IndexPath();
  const std::string temp = path + ".tmp";
  {
    auto file = fs_.Open(temp, OpenMode::kCreate);
    file->WriteAt(0, bytes.data(), bytes.size());
    file->Sync();
  }
  // The index is written to a temporary file and renamed, so a crash leaves either the old index
  // or the new one whole.
  fs_.Rename(temp, path);
  cdxBytes_.clear();
  indexDirty_ = indexMarkedOnDisk_ = false;
  // The has-index flag is set only after the new index is in place.
  SetHeaderFlags(header_.flags | kDbfHasCdxFlag);
}

void Table::UpdateTags(const std::string* oldRecord, const std::string& newRecord, uint32_t rec) {
  if (tags_.empty()) return;
  const RecordView newView(*this, newRecord, rec);
  for (auto& tag : tags_) {
    LoadTag(tag);
    bool inOld = false;
    std::string oldKey;
    if (oldRecord) {
      const RecordView oldView(*this, *oldRecord, rec);
      inOld = InTag(tag, oldView);
      if (inOld) oldKey = KeyFor(tag, oldView);
    }
    const bool inNew = InTag(tag, newView);
    std::string newKey = inNew ? KeyFor(tag, newView) : std::string();
    // A tag whose membership and key are unchanged is skipped and its version is not bumped.
    if (inOld == inNew && (!inOld || oldKey == newKey)) continue;
    if (inOld) tag.keys.Erase({oldKey, rec});
    // In a unique tag, a key that is already present is not added again, so the record simply has
    // no entry in that tag.
    if (inNew && !(tag.header.unique && tag.keys.ContainsKey(newKey))) tag.keys.Insert({std::move(newKey), rec});
    ++tagVersion_;
  }
}

void Table::CreateTag(const std::string& name, const std::string& keyExpression,
                      const std::string& forExpression, bool descending) {
  AutoPost();
  const std::string upper = UpperCase(name);
  if (!ValidTagName(upper)) throw TableError("invalid tag name \"" + name + "\"");
  CdxTagHeader header;
  header.name = upper;
  header.keyExpression = keyExpression;
  header.forExpression = forExpression;
  header.descending = descending;
  const Expression key = Compile(keyExpression);
  if (key.ResultType() == ValueType::kCharacter) {
    // The length of a character key is found by evaluating it on a blank record; the result must
    // be 1 to 240 bytes.
    const std::string blank(header_.recordLength, ' ');
    const size_t length = key.Evaluate(RecordView(*this, blank, header_.recordCount + 1)).text.size();
    if (length == 0 || length > 240)
      throw TableError("the key \"" + keyExpression + "\" gives keys of " + std::to_string(length) +
                       " bytes (1 to 240 allowed)");
    header.keyLength = static_cast<uint16_t>(length);
  } else {
    header.keyLength = key.ResultType() == ValueType::kLogical ? 1 : 8;
  }
  Tag tag = MakeTag(header);
  // Every other tag is loaded first, because building the new tag clears cdxBytes_, the bytes they
  // would be read from.
  for (auto& other : tags_) LoadTag(other);
  BuildTagFromTable(tag);
  // A new tag replaces any foreign tag and any existing tag with the same name, and becomes the
  // current order.
  std::erase_if(foreignTags_, [&](const ForeignTag& f) { return f.header.name == upper; });
  const int existing = FindTag(upper);
  if (existing > 0) {
    tags_[static_cast<size_t>(existing - 1)] = std::move(tag);
    order_ = existing;
  } else {
    tags_.push_back(std::move(tag));
    order_ = static_cast<int>(tags_.size());
  }
  ++tagVersion_;
  WriteIndex();
}

std::vector<TagInfo> Table::Tags() const {
  std::vector<TagInfo> out;
  for (const auto& t : tags_)
    out.push_back({t.header.name, t.header.keyExpression, t.header.forExpression, t.header.descending,
                   t.header.keyLength});
  return out;
}

int Table::FindTag(const std::string& name) const {
  const std::string upper = UpperCase(Trim(name));
  // Orders are numbered from 1 in the order of tags_; 0 means no tag matched.
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].header.name == upper) return static_cast<int>(i + 1);
  return 0;
}

bool Table::SetOrder(const std::string& name) {
  const int order = FindTag(name);
  // A blank name selects order 0, the record order; an unknown name returns false and leaves the
  // order unchanged.
  if (order == 0 && !Trim(name).empty()) return false;
  SetOrder(order);
  return true;
}

void Table::SetOrder(int order) {
  AutoPost();
  if (order < 0 || order > static_cast<int>(tags_.size())) throw TableError("no index order " + std::to_string(order));
  order_ = order;
  if (order_ > 0) LoadTag(tags_[static_cast<size_t>(order_ - 1)]);
}

std::string Table::OrderName() const { return order_ == 0 ? std::string() : tags_[static_cast<size_t>(order_ - 1)].header.name; }

void Table::CloseIndexes() {
  AutoPost();
  if (indexDirty_) WriteIndex();
  tags_.clear();
  foreignTags_.clear();
  cdxBytes_.clear();
  order_ = 0;
  indexDirty_ = indexMarkedOnDisk_ = false;
  ++tagVersion_;
}

std::vector<KeyEntry> Table::TagKeys(int order) {
  if (order < 1 || order > static_cast<int>(tags_.size())) throw TableError("no index order " + std::to_string(order));
  Tag& tag = tags_[static_cast<size_t>(order - 1)];
  LoadTag(tag);
  std::vector<KeyEntry> keys = tag.keys.Flatten();
  // Keys are stored ascending, so a descending tag is reversed before it is returned.
  if (tag.header.descending) std::reverse(keys.begin(), keys.end());
  return keys;
}

// ----------------------------------------------------------------------------
// Filter and navigation

void Table::SetFilter(const std::string& expression) {
  // A blank expression removes the filter.
  if (Trim(expression).empty()) {
    filter_.reset();
    filterText_.clear();
    return;
  }
  Expression e = Compile(expression);
  if (e.ResultType() != ValueType::kLogical) throw TableError("the filter \"" + expression + "\" is not logical");
  filter_ = std::make_unique<Expression>(std::move(e));
  filterText_ = expression;
}

bool Table::Visible(uint32_t rec, const std::string& record) const {
  // With the deleted switch on, deleted records are hidden before the filter is tested.
  if (Switches().deleted && record[0] == '*') return false;
  return !filter_ || filter_->IsTrue(RecordView(*this, record, rec));
}

uint32_t Table::VisibleCount() {
  AutoPost();
  uint32_t count = 0;
  std::string record;
  for (uint32_t rec = 1; rec <= header_.recordCount; ++rec) {
    ReadRecord(rec, record);
    if (Visible(rec, record)) ++count;
  }
  return count;
}

size_t Table::OrderSize() {
  if (order_ == 0) return header_.recordCount;
  Tag& tag = tags_[static_cast<size_t>(order_ - 1)];
  LoadTag(tag);
  return tag.keys.Size();
}

uint32_t Table::RecAt(size_t position) {
  // In record order, position p is record p + 1.
  if (order_ == 0) return static_cast<uint32_t>(position + 1);
  const Tag& tag = tags_[static_cast<size_t>(order_ - 1)];
  // For a descending tag, position p counts from the end of the ascending keys: p = 0 is the last
  // entry.
  return tag.keys.At(tag.header.descending ? tag.keys.Size() - 1 - position : position).rec;
}

std::string Table::CurrentKey(const Tag& tag) const { return KeyFor(tag, RecordView(*this, record_, recNo_)); }

Table::OrderPosition Table::PositionOfCurrent() {
  const size_t size = OrderSize();
  if (eof_) return {size, true};
  if (order_ == 0) return {recNo_ - 1, true};
  // SeekVisible saves the position of the record it lands on; the cache holds while the tag keys,
  // the order and the record are all unchanged.
  if (cachedVersion_ == tagVersion_ && cachedOrder_ == order_ && cachedRec_ == recNo_) return {cachedPosition_, true};
  const Tag& tag = tags_[static_cast<size_t>(order_ - 1)];
  const KeyEntry probe{CurrentKey(tag), recNo_};
  const size_t ascending = tag.keys.LowerBound(probe);
  const bool found = ascending < size && tag.keys.At(ascending) == probe;
  if (!tag.header.descending) return {ascending, found};
  // Descending: the element at `ascending` comes after the record's place
  // when it is there; when it is not, the next smaller one does.
  return found ? OrderPosition{size - 1 - ascending, true} : OrderPosition{size - ascending, false};
}

bool Table::SeekVisible(int64_t position, int direction) {
  const int64_t size = static_cast<int64_t>(OrderSize());
  std::string record;
  // The scan moves in the given direction and stops at the first visible record, or returns false
  // at either end of the order.
  for (int64_t p = position; p >= 0 && p < size; p += direction) {
    const uint32_t rec = RecAt(static_cast<size_t>(p));
    ReadRecord(rec, record);
    if (!Visible(rec, record)) continue;
    // The swap moves the found record into the buffer without a copy; the buffer's old bytes are
    // no longer needed.
    record_.swap(record);
    recNo_ = rec;
    eof_ = bof_ = false;
    state_ = EditState::kBrowse;
    pendingMemos_.clear();
    cachedPosition_ = static_cast<size_t>(p);
    cachedVersion_ = tagVersion_;
    cachedOrder_ = order_;
    cachedRec_ = rec;
    return true;
  }
  return false;
}

bool Table::Go(uint32_t rec) {
  AutoPost();
  if (rec == 0 || rec > header_.recordCount) {
    SetEof();
    return false;
  }
  LoadCurrent(rec);
  return true;
}

void Table::GoTop() {
  AutoPost();
  if (!SeekVisible(0, 1)) {
    // When no record is visible, both end of file and beginning of file are set.
    SetEof();
    bof_ = true;
  }
}

void Table::GoBottom() {
  AutoPost();
  if (!SeekVisible(static_cast<int64_t>(OrderSize()) - 1, -1)) {
    SetEof();
    bof_ = true;
  }
}

void Table::Skip(int64_t count) {
  AutoPost();
  if (count == 0) {
    // Skip(0) rereads the current record from disk and drops any unsaved changes.
    if (!eof_) LoadCurrent(recNo_);
    return;
  }
  const int direction = count > 0 ? 1 : -1;
  for (int64_t step = 0; step < (count > 0 ? count : -count); ++step) {
    // A record that is not in the tag (its FOR condition fails, say after a
    // delete) sits between two entries: the next one in either direction is
    // the neighbour of that gap.
    const OrderPosition from = PositionOfCurrent();
    int64_t start = static_cast<int64_t>(from.position) + direction;
    // When the current record is not in the tag, its position already names the neighbour after
    // the gap. Forward starts there and backward starts one before it, so no entry is skipped.
    if (!from.exact) start = static_cast<int64_t>(from.position) - (direction < 0 ? 1 : 0);
    if (SeekVisible(start, direction)) continue;
    if (direction > 0) {
      SetEof();
    } else {
      // Stepping back past the first visible record leaves the table on that record with the
      // beginning-of-file flag set.
      GoTop();
      bof_ = true;
    }
    return;
  }
}

}  // namespace orv::tables

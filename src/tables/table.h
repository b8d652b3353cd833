// File: tables/table.h
//
// One open xBase table: the DBF file, its FPT memo file and its production
// CDX index (same name, extension CDX). The table is opened exclusively (an
// advisory lock on the DBF), keeps every index tag in memory, maintains all
// tags on every change and writes the CDX whole when it is closed or flushed.
//
// Crash safety:
//  - an appended record is written before the header's record count, so the
//    count never covers a record that is not fully on disk;
//  - a memo is written before the record that points to it;
//  - before the first change the CDX on disk loses its "clean" mark; a CDX
//    found without the mark, with another record count than the DBF, or
//    damaged is rebuilt from the DBF at the next open;
//  - a pack writes new files beside the old ones and swaps them in through a
//    small journal file, so an interrupted pack is finished or undone at the
//    next open.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tables/cdx_format.h"
#include "tables/dbf_format.h"
#include "tables/expression.h"
#include "tables/file_io.h"
#include "tables/memo_file.h"

namespace orv::tables {

struct TagInfo {
  std::string name;
  std::string keyExpression;
  std::string forExpression;
  bool descending = false;
  int keyLength = 0;
};

enum class EditState { kBrowse, kEdit, kAppend };

// Receives the engine's notes about repairs (a rebuilt index, a cut record
// count). The default writes them to standard error.
void SetTableLog(std::function<void(const std::string&)> log);

class Table : private FieldResolver {
 public:
  // Creates DBF (and FPT when a memo field exists); an existing table of that
  // name is replaced. Throws TableError.
  static void Create(const std::string& path, const std::vector<FieldSpec>& fields,
                     FileSystem& fs = PosixFileSystem());
  // Opens exclusively; throws TableLockedError when the table is in use and
  // TableError when it cannot be read.
  static std::unique_ptr<Table> Open(const std::string& path, FileSystem& fs = PosixFileSystem());

  ~Table() override;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Posts a pending edit, writes the index and releases the lock.
  void Close();
  // Writes the index so the files on disk are complete and consistent.
  void Flush();

  const std::string& Path() const { return path_; }
  // True when the files could only be opened for reading.
  bool ReadOnly() const { return readOnly_; }
  std::string IndexPath() const;
  const std::vector<FieldDef>& Fields() const { return header_.fields; }
  const DbfHeader& Header() const { return header_; }
  // Zero-based field number, -1 when there is no such field.
  int FieldNumber(const std::string& name) const;

  // Navigation in the active order, skipping hidden rows (deleted rows when
  // the engine's "deleted" switch is on, rows the filter rejects).
  uint32_t RecCount() const { return header_.recordCount; }
  uint32_t RecNo() const { return recNo_; }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // Moves to a record by number whether or not it is visible; false (and
  // Eof) when the number is out of range.
  bool Go(uint32_t rec);
  void GoTop();
  void GoBottom();
  void Skip(int64_t count = 1);

  // Field access on the current record (or the record being appended).
  Value GetValue(int field) const;
  Value GetValue(const std::string& field) const { return GetValue(RequireField(field)); }
  // The stored text of a field without trailing blanks (memo: its contents).
  std::string GetString(const std::string& field) const;
  void SetValue(const std::string& field, const Value& value);
  void SetString(const std::string& field, const std::string& text);
  void SetNumber(const std::string& field, double number);
  void SetDate(const std::string& field, int32_t julian);
  void SetLogical(const std::string& field, bool value);
  std::string GetMemo(const std::string& field) const;
  void SetMemo(const std::string& field, const std::string& bytes);
  // Writes the memo's bytes to a file; false when that fails.
  bool MemoToFile(const std::string& field, const std::string& path) const;
  // Puts a file's bytes into the memo (then Post writes them).
  void FileToMemo(const std::string& field, const std::string& path);

  // Editing: Append starts a blank record, Edit the current one; Post writes
  // it and updates every tag; Cancel drops the changes. Setting a field in
  // browse state starts Edit; moving posts a pending edit.
  void Append();
  void Edit();
  void Post();
  void Cancel();
  EditState State() const { return state_; }

  void Delete();
  void Recall();
  bool Deleted() const;
  // Removes deleted rows from DBF and FPT and rebuilds every tag.
  void Pack();

  // Index tags of the production CDX. Orders are numbered from 1 in
  // creation order; 0 is the natural (record number) order.
  void CreateTag(const std::string& name, const std::string& keyExpression,
                 const std::string& forExpression, bool descending);
  std::vector<TagInfo> Tags() const;
  int FindTag(const std::string& name) const;  // 0 when missing
  bool SetOrder(const std::string& name);      // false when missing
  void SetOrder(int order);
  int Order() const { return order_; }
  std::string OrderName() const;
  // Writes and closes the CDX; the table then has no tags and the file may
  // be deleted.
  void CloseIndexes();
  // Keys of a tag in its presented order (descending tags backwards).
  std::vector<KeyEntry> TagKeys(int order);

  // A filter hides the rows for which the expression is false.
  void SetFilter(const std::string& expression);
  const std::string& Filter() const { return filterText_; }
  // Number of rows visible with the current filter and "deleted" switch.
  uint32_t VisibleCount();

  // Parses an expression against this table's fields (throws TableError).
  Expression Compile(const std::string& expression) const { return Expression::Parse(expression, this); }
  // Evaluates a compiled expression on the current record.
  Value Evaluate(const Expression& expression) const;

 private:
  struct Tag;
  class RecordView;

  Table(std::string path, FileSystem& fs);

  int FieldIndex(const std::string& upperName) const override;
  ValueType FieldType(int index) const override;
  int RequireField(const std::string& name) const;

  void OpenFiles();
  void LoadIndex();
  void KeepForeignTag(const CdxTagHeader& header, size_t position, const std::string& why);
  void RebuildAllTags(const std::string& why);
  void LoadTag(Tag& tag);
  void BuildTagFromTable(Tag& tag);
  Tag MakeTag(const CdxTagHeader& header) const;
  std::string KeyFor(const Tag& tag, const RecordView& record) const;
  bool InTag(const Tag& tag, const RecordView& record) const;
  void UpdateTags(const std::string* oldRecord, const std::string& newRecord, uint32_t rec);
  void WriteIndex();
  void MarkIndexDirty();
  void SetHeaderFlags(uint8_t flags);

  void ReadRecord(uint32_t rec, std::string& out) const;
  void WriteRecordBytes(uint32_t rec, const std::string& bytes);
  void LoadCurrent(uint32_t rec);
  void SetEof();
  void AutoPost();
  void BeginChange();
  std::string ReadMemoRef(const std::string& record, const FieldDef& field) const;
  void WriteMemos(std::string& record);
  // Stores an FPT block number in a memo field (0: no memo).
  void SetMemoRef(std::string& record, const FieldDef& field, uint32_t block) const;
  std::string CurrentKey(const Tag& tag) const;

  bool Visible(uint32_t rec, const std::string& record) const;
  size_t OrderSize();
  uint32_t RecAt(size_t position);
  struct OrderPosition {
    size_t position;  // in the active order
    bool exact;       // false: the record is not in the tag; `position` is the entry after its place
  };
  OrderPosition PositionOfCurrent();
  bool SeekVisible(int64_t position, int direction);

  std::string path_;
  FileSystem& fs_;
  std::unique_ptr<File> dbf_;
  std::unique_ptr<MemoFile> memo_;
  DbfHeader header_;
  std::vector<Tag> tags_;
  // Tags of another program whose key or condition this engine cannot
  // evaluate: kept in the index file with the keys they had, never used.
  struct ForeignTag {
    CdxTagHeader header;
    std::vector<KeyEntry> keys;
    char fill = ' ';
    size_t position = 0;  // place among all tags in the file
  };
  std::vector<ForeignTag> foreignTags_;
  std::string cdxBytes_;  // the CDX as read, for tags not loaded yet
  bool readOnly_ = false;
  bool indexDirty_ = false;
  bool indexMarkedOnDisk_ = false;
  int order_ = 0;
  uint64_t tagVersion_ = 0;
  std::string filterText_;
  std::unique_ptr<Expression> filter_;

  uint32_t recNo_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  std::string record_;
  std::string original_;
  EditState state_ = EditState::kBrowse;
  std::map<int, std::string> pendingMemos_;
  uint32_t recBeforeAppend_ = 0;
  // Position of the current record in the active order, valid while the
  // order, the tags and the record are those it was computed for.
  size_t cachedPosition_ = 0;
  uint64_t cachedVersion_ = ~0ull;
  int cachedOrder_ = -1;
  uint32_t cachedRec_ = 0;
};

}  // namespace orv::tables

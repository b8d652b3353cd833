// File: tables/expression.h
//
// The xBase expression language used for index keys, FOR conditions,
// filters and clean-up conditions: fields, string/number/date/logical
// literals, the operators .not. ! .and. .or. = == <> # != < > <= >= $ + - * /
// and the functions DTOS DTOC CTOD STOD UPPER LOWER ALLTRIM LTRIM RTRIM TRIM
// EMPTY DELETED RECNO STR VAL SUBSTR LEFT RIGHT LEN SPACE DATE YEAR MONTH DAY
// IIF. Names are case-insensitive. Parsing checks the types, so a compiled
// expression never fails while it is evaluated; a malformed or ill-typed
// expression is a TableError naming the problem and its position.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tables/xbase_value.h"

namespace orv::tables {

// What an expression needs to know about the table's fields when it is parsed.
class FieldResolver {
 public:
  virtual ~FieldResolver() = default;
  // Index of the field with this (upper-case) name, or -1.
  virtual int FieldIndex(const std::string& upperName) const = 0;
  virtual ValueType FieldType(int index) const = 0;
};

// The record an expression is evaluated on.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual Value FieldValue(int index) const = 0;
  virtual bool IsDeleted() const = 0;
  virtual uint32_t RecNo() const = 0;
};

struct ExpressionNode;

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Throws TableError for a malformed expression, an unknown name or a type
  // mismatch. `fields` may be null for expressions without fields.
  static Expression Parse(const std::string& text, const FieldResolver* fields);

  Value Evaluate(const RecordSource& record) const;
  // Evaluates a logical expression (a FOR condition or a filter).
  bool IsTrue(const RecordSource& record) const;

  ValueType ResultType() const;
  const std::string& Text() const { return text_; }
  bool Empty() const { return root_ == nullptr; }

 private:
  std::string text_;
  std::unique_ptr<ExpressionNode> root_;
};

}  // namespace orv::tables

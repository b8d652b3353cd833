// File: compose/cover_fields.h
//
// The placeholder fields of cover-sheet rich text, tags 1 to 5, and the
// texts around composing a fax that the windows share: the content a field
// has when it is inserted into a template, the tag an Insert menu caption
// selects, the longest value a merge hands to a field, and the "[clone]"
// prefix of cloned subjects and template descriptions.
#pragma once

#include <string>
#include <string_view>

namespace orv {

inline constexpr int kFieldRecipient = 1;
inline constexpr int kFieldFaxNumber = 2;
inline constexpr int kFieldSubject = 3;
inline constexpr int kFieldDate = 4;
inline constexpr int kFieldTime = 5;

// A merged value is cut to this many characters.
inline constexpr int kMergedValueMax = 100;
// The fax editor's buffer for a field value (characters, with the end mark).
inline constexpr int kFieldValueBufferSize = 1025;

inline constexpr const char* kClonePrefix = "[clone]";
// The description a new (not cloned) template starts with.
inline constexpr const char* kNewTemplateDescription = "{description}";

// "[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]"; "" for other tags.
const char* CoverFieldContent(int tag);

// The tag an Insert menu caption selects, compared in upper case with the
// '&' accelerator marks removed: "RECIPIENT" 1, "FAX NUMBER" 2, "SUBJECT" 3,
// "DATE" 4, "TIME" 5; 0 for anything else (the editor rejects tag 0).
int CoverFieldTagOfCaption(std::string_view caption);

}  // namespace orv

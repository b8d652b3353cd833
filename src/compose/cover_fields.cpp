/*
 * Translates between cover-sheet field tags and their texts: the placeholder a tag inserts into a
 * template, and the Insert menu caption that selects a tag.
 */
#include "compose/cover_fields.h"

#include <cctype>

namespace orv {

const char* CoverFieldContent(int tag) {
  switch (tag) {
    case kFieldRecipient: return "[RECIPIENT]";
    case kFieldFaxNumber: return "[FAX#]";
    case kFieldSubject: return "[SUBJECT]";
    case kFieldDate: return "[DATE]";
    case kFieldTime: return "[TIME]";
    default: return "";
  }
}

int CoverFieldTagOfCaption(std::string_view caption) {
  std::string upper;
  // Skipping '&' before upper-casing turns "&Fax Number" into "FAX NUMBER", tag 2; the match is on
  // the whole string, so a caption with extra blanks gives 0.
  for (const char c : caption)
    if (c != '&') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Entry {
    const char* caption;
    int tag;
  };
  static constexpr Entry kEntries[] = {{"RECIPIENT", kFieldRecipient},
                                       {"FAX NUMBER", kFieldFaxNumber},
                                       {"SUBJECT", kFieldSubject},
                                       {"DATE", kFieldDate},
                                       {"TIME", kFieldTime}};
  for (const Entry& e : kEntries)
    if (upper == e.caption) return e.tag;
  return 0;
}

}  // namespace orv

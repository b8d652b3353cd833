// File: compose/fax_attachments.h
//
// Files attached to an outgoing fax, sent after its document pages.
//
// Where they are kept: when the fax is stored, each attached file is copied
// into the program folder's ATTACH folder, under a sub-folder named by a
// hash of its content (ATTACH/<16 hex digits>/<the file's name>), so the fax
// still has its attachment when the original file later moves or changes,
// a clone of the fax shares the same copy, and the same file attached twice
// is kept once.
//
// Where the list is kept: in the fax row's document memo (RTFDOC), as an
// ignorable RTF destination after the text, {\*\orvattachments HEX;HEX;...}
// (each entry a stored name in hexadecimal UTF-8), which every RTF reader
// skips. The row moves with its memo through Edit, Clone and packing, and no
// field of the outgoing log changes. Stored names of kept copies are
// relative to the program folder; a file that could not be copied keeps its
// full path.
#pragma once

#include <string>
#include <vector>

namespace orv {

namespace tables {
class Table;
}

inline constexpr const char* kAttachmentFolder = "ATTACH";

// The attachment list stored in an RTF text (empty when it holds none).
std::vector<std::string> AttachmentsOfRtf(const std::string& rtf);

// The RTF text without any attachment list, and with the given one (none
// when the list is empty) put before the document's closing brace.
std::string RtfWithAttachments(const std::string& rtf, const std::vector<std::string>& stored);

// True when the stored name is a kept copy (relative to the program folder).
bool IsKeptAttachment(const std::string& stored);

// The file a stored name refers to (the program folder + a kept copy's name).
std::string AttachmentPath(const std::string& stored);

// The name shown for an attachment: its file name.
std::string AttachmentDisplayName(const std::string& stored);

// Keeps a copy of the file under the program folder's ATTACH folder and
// gives its stored name; a stored name already kept is returned as it is.
// 0 or -errno (the file cannot be read, the copy cannot be written).
int KeepAttachmentCopy(const std::string& file, std::string& stored);

// Every stored name the outgoing log's rows list (deleted rows included),
// read from each row's document memo; the table's current record stays.
// A memo that cannot be read throws (tables::TableError): then nobody knows
// what is still listed, and nothing may be removed.
std::vector<std::string> AttachmentsOfLog(tables::Table& faxLog);

// Deletes the kept copies under the ATTACH folder that `stillListed` does
// not name (leftover scratch copies included) and the folders left empty;
// nothing outside the ATTACH folder is touched. Answers the files deleted.
int RemoveUnusedAttachments(const std::vector<std::string>& stillListed);

}  // namespace orv

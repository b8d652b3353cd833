/*
 * Turns the stored rich text of an outgoing fax into fax page files and joins them into one. It
 * also moves rich text and the attachment list between editors and memo fields. Every memo
 * transfer passes through one scratch RTF file in the program folder, and every page bitmap
 * through one scratch BMP, so these steps share fixed file names and must not overlap.
 * CreateFaxFile drives the rest. It loads both memos into the hidden editors, renders the cover
 * pages and then the document pages, converts each attachment after them, counts the pages and
 * joins the files.
 */
#include "compose/ui/fax_rendering.h"

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compose/fax_attachments.h"
#include "compose/fax_files.h"
#include "faximage/documents_ui/document_readers.h"
#include "faximage/ofa_file.h"
#include "base/error_text.h"
#include "core/program_folder.h"
#include "core/value_helpers.h"
#include "faximage/unpack/image_writers.h"
#include "base/error_codes.h"
#include "base/fx_exception.h"

namespace orv {

namespace {

std::string ScratchRtf() { return ProgramFolder() + "Eraseme.rtf"; }
std::string ScratchBmp() { return ProgramFolder() + "_TMP.BMP"; }

void LetMessagesRun() { QCoreApplication::processEvents(); }

// Reaching end of file sets eof and fail, so only bad() marks a read error.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // A file that cannot be opened leaves the stream failed, so the return value reports open, write
  // and close errors alike.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

int OfaPageCount(const std::string& path) {
  TOfaReader reader;
  // Returns zero when the file cannot be opened, so that file adds nothing to PageCount.
  if (reader.Open(path) < 0) return 0;
  return reader.Header().pageCount;
}

void RemoveFiles(const QStringList& files) {
  std::error_code ec;
  // Errors go into ec and are ignored, so one missing file does not stop the others.
  for (const QString& f : files) std::filesystem::remove(f.toStdString(), ec);
}

}  // namespace

void LoadRichText(TRichEdit& editor, const std::string& field, TTableEngine& engine) {
  editor.Clear();
  if (!engine.BlobToFile(field, ScratchRtf())) return;
  editor.LoadFromFile(QString::fromStdString(ScratchRtf()));
  editor.Repaint();
  std::error_code ec;
  // The scratch file is removed after loading; a failure to delete it is ignored.
  std::filesystem::remove(ScratchRtf(), ec);
}

bool SaveRichText(TRichEdit& editor, const std::string& field, TTableEngine& engine) {
  if (!editor.SaveToFile(QString::fromStdString(ScratchRtf()))) return false;
  // The memo is replaced from the scratch file just written.
  return engine.Replace(field, TTableEngine::kReplaceFromFile, ScratchRtf());
}

QStringList LoadAttachments(const std::string& field, TTableEngine& engine) {
  QStringList list;
  // The attachment list is parsed from the RTF of the same memo; the scratch copy is removed
  // before parsing, whatever the read gave.
  if (!engine.BlobToFile(field, ScratchRtf())) return list;
  std::string rtf;
  const bool read = ReadWholeFile(ScratchRtf(), rtf);
  std::error_code ec;
  std::filesystem::remove(ScratchRtf(), ec);
  if (!read) return list;
  for (const std::string& name : AttachmentsOfRtf(rtf)) list << QString::fromStdString(name);
  return list;
}

bool SaveRichTextWithAttachments(TRichEdit& editor, const QStringList& attachments, const std::string& field,
                                 TTableEngine& engine) {
  std::vector<std::string> stored;
  for (const QString& a : attachments) {
    std::string kept;
    // KeepAttachmentCopy returning 0 gives the kept name; on any other result the entry is stored
    // as given.
    stored.push_back(KeepAttachmentCopy(a.toStdString(), kept) == 0 ? kept : a.toStdString());
  }
  if (!editor.SaveToFile(QString::fromStdString(ScratchRtf()))) return false;
  std::string rtf;
  // The editor's RTF is read back and rewritten in place with the list added by
  // RtfWithAttachments; that rewritten file goes into the memo.
  if (!ReadWholeFile(ScratchRtf(), rtf) || !WriteWholeFile(ScratchRtf(), RtfWithAttachments(rtf, stored)))
    return false;
  return engine.Replace(field, TTableEngine::kReplaceFromFile, ScratchRtf());
}

bool IsRichTextEmpty(const TRichEdit& editor) {
  if (editor.IsEmpty()) return true;
  if (editor.TextLength() >= 256) return false;
  const QStringList lines = editor.Lines();
  for (int i = 0; i < lines.size() && i <= 200; ++i)
    if (!TrimSpaces(lines[i].toStdString()).empty()) return false;
  return true;
}

int RenderZoom(double screenDpi) { return FaxRenderZoom(screenDpi); }

TFaxRendering::TFaxRendering() {
  WPCover.hide();
  WPDoc.hide();
  FxFaxConverter1.SetInputDocumentType(idBmp);
  // These are starting settings; RenderRichTextPages resets the options to coYield alone and sets
  // the resolution again on each call.
  FxFaxConverter1.SetOptions(coCenterImage | coYield);
  FxFaxConverter1.SetResolution(frHigh);
  FxFaxConverter1.SetFontFile("FAXFONT.FNT");
  FxFaxConverter1.SetFontType(TFaxFont::ffStandard);
  // Lets pending Qt events run during conversion and always returns true.
  FxFaxConverter1.Yield = [] {
    LetMessagesRun();
    return true;
  };
}

void TFaxRendering::Status(const QString& text) {
  if (SetStatus) SetStatus(text);
  // Pending events run even without a status hook, so the window can repaint during long steps.
  LetMessagesRun();
}

void TFaxRendering::RenderRichTextPages(TRichEdit& editor, QStringList& pages) {
  const std::string base = NewFaxFileName();
  // k continues the count from earlier calls: after two cover pages, the document pages are
  // numbered 3, 4 and so on. Only the fax's very first page takes the base name from
  // NewFaxFileName.
  int k = static_cast<int>(pages.size());
  TRasterBitmap bitmap;
  bitmap.Resize(kPageBitmapWidth, kPageBitmapHeight);
  // Changes the editor's zoom for rendering.
  editor.SetZoom(RenderZoom(ScreenDpi()));
  FxFaxConverter1.SetOptions(coYield);
  FxFaxConverter1.SetResolution(frHigh);
  int line = 0;
  do {
    // PaintPage draws from `line` within the margins and returns the line that starts the next
    // page, or 0 when the text is done; the do-while makes at least one page.
    line = editor.PaintPage(bitmap, line, kPageTextOffset, kPageTextOffset,
                            kPageBitmapWidth - kPageTextOffset, kPageBitmapHeight - kPageTextOffset);
    ++k;
    const std::string pageFile = k == 1 ? base : FaxPageFileName(k);
    MarkFaxPage(bitmap);
    CheckFx(WriteBmpFile(bitmap, ScratchBmp()));
    LetMessagesRun();
    FxFaxConverter1.SetDocumentFile(ScratchBmp());
    FxFaxConverter1.SetInputDocumentType(idBmp);
    FxFaxConverter1.SetOutFileName(pageFile);
    FxFaxConverter1.ConvertDocument();
    pages << QString::fromStdString(pageFile);
    // The bitmap is zeroed between pages so nothing from one page shows on the next.
    std::fill(bitmap.bits.begin(), bitmap.bits.end(), 0);
  } while (line > 0);
  std::error_code ec;
  std::filesystem::remove(ScratchBmp(), ec);
}

void TFaxRendering::ConvertAttachment(const QString& stored, QStringList& pages) {
  const std::string name = AttachmentDisplayName(stored.toStdString());
  const std::string path = AttachmentPath(stored.toStdString());
  const auto refuse = [&](const std::string& why, int code) {
    std::string text = "The attached file \"";
    text += name;
    text += "\" cannot be converted: ";
    text += why;
    text += "\rNothing was sent.";
    throw EFxException(text, code);
  };
  std::error_code ec;
  // refuse throws, so each check ends the call. A missing or non-regular file gets the not-found
  // error text.
  if (!std::filesystem::is_regular_file(path, ec)) refuse(ErrorText(-ENOENT), -ENOENT);
  const TFaxInputDocumentType type = DocumentTypeWithImages(path);
  if (type == idNone) refuse("its type is not one the fax converter reads", ecFaxBadFormat);
  // Named like the page files: the base name when no page exists yet, else the next page number.
  const std::string target =
      pages.isEmpty() ? NewFaxFileName() : FaxPageFileName(static_cast<int>(pages.size()) + 1);
  TFxFaxConverter converter;
  converter.SetResolution(frHigh);
  converter.DocumentReader = MakeDocumentReader;
  converter.Yield = [] {
    LetMessagesRun();
    return true;
  };
  converter.SetInputDocumentType(type);
  converter.SetDocumentFile(path);
  converter.SetOutFileName(target);
  const int rc = converter.Convert();
  if (rc < 0) {
    // A failed conversion removes its partial output before throwing; CreateFaxFile removes the
    // pages made earlier.
    std::filesystem::remove(target, ec);
    refuse(ErrorText(rc), rc);
  }
  pages << QString::fromStdString(target);
}

QString TFaxRendering::CreateFaxFile(TTableEngine& faxEngine) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (EnableButtonBar) EnableButtonBar(false);
  // Restore's destructor runs on every exit, whether the empty-fax return, a thrown error or
  // success, so the cursor, button bar and status line are always put back.
  struct Restore {
    TFaxRendering& r;
    ~Restore() {
      QApplication::restoreOverrideCursor();
      if (r.EnableButtonBar) r.EnableButtonBar(true);
      if (r.SetStatus) r.SetStatus("");
    }
  } restore{*this};
  Status("Creating fax file");
  LoadRichText(WPCover, "RTFCOVER", faxEngine);
  LoadRichText(WPDoc, "RTFDOC", faxEngine);
  const QStringList attachments = LoadAttachments("RTFDOC", faxEngine);
  const bool coverEmpty = IsRichTextEmpty(WPCover);
  const bool docEmpty = IsRichTextEmpty(WPDoc);
  // Returns "" only when the cover, the document and the attachment list are all empty.
  if (coverEmpty && docEmpty && attachments.isEmpty()) {
    if (ShowMessage) ShowMessage("Fax has no contents or cover sheet");
    return {};
  }
  QStringList pages;
  Status("Creating fax file....");
  if (!coverEmpty) RenderRichTextPages(WPCover, pages);
  if (!docEmpty) RenderRichTextPages(WPDoc, pages);
  try {
    for (const QString& a : attachments) ConvertAttachment(a, pages);
  } catch (...) {
    RemoveFiles(pages);  // nothing half made is left to send
    throw;
  }
  Status("Creating fax file........");
  std::vector<std::string> files;
  PageCount = 0;
  for (const QString& p : pages) {
    files.push_back(p.toStdString());
    // PageCount sums the page counts read from each file's header before the join.
    PageCount += OfaPageCount(p.toStdString());
  }
  std::string joined;
  CheckFx(JoinFaxFiles(files, joined));
  return QString::fromStdString(joined);
}

}  // namespace orv

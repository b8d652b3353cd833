#include "compose/ui/fax_rendering.h"

#include <QApplication>
#include <cmath>
#include <filesystem>

#include "compose/fax_files.h"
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

}  // namespace

void LoadRichText(TRichEdit& editor, const std::string& field, TTableEngine& engine) {
  editor.Clear();
  if (!engine.BlobToFile(field, ScratchRtf())) return;
  editor.LoadFromFile(QString::fromStdString(ScratchRtf()));
  editor.Repaint();
  std::error_code ec;
  std::filesystem::remove(ScratchRtf(), ec);
}

bool SaveRichText(TRichEdit& editor, const std::string& field, TTableEngine& engine) {
  if (!editor.SaveToFile(QString::fromStdString(ScratchRtf()))) return false;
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
  FxFaxConverter1.SetOptions(coCenterImage | coYield);
  FxFaxConverter1.SetResolution(frHigh);
  FxFaxConverter1.SetFontFile("FAXFONT.FNT");
  FxFaxConverter1.SetFontType(TFaxFont::ffStandard);
  FxFaxConverter1.Yield = [] {
    LetMessagesRun();
    return true;
  };
}

void TFaxRendering::Status(const QString& text) {
  if (SetStatus) SetStatus(text);
  LetMessagesRun();
}

void TFaxRendering::RenderRichTextPages(TRichEdit& editor, QStringList& pages) {
  const std::string base = NewFaxFileName();
  int k = static_cast<int>(pages.size());
  TRasterBitmap bitmap;
  bitmap.Resize(kPageBitmapWidth, kPageBitmapHeight);
  editor.SetZoom(RenderZoom(ScreenDpi()));
  FxFaxConverter1.SetOptions(coYield);
  FxFaxConverter1.SetResolution(frHigh);
  int line = 0;
  do {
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
    std::fill(bitmap.bits.begin(), bitmap.bits.end(), 0);
  } while (line > 0);
  std::error_code ec;
  std::filesystem::remove(ScratchBmp(), ec);
}

QString TFaxRendering::CreateFaxFile(TTableEngine& faxEngine) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (EnableButtonBar) EnableButtonBar(false);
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
  const bool coverEmpty = IsRichTextEmpty(WPCover);
  const bool docEmpty = IsRichTextEmpty(WPDoc);
  if (coverEmpty && docEmpty) {
    if (ShowMessage) ShowMessage("Fax has no contents or cover sheet");
    return {};
  }
  QStringList pages;
  Status("Creating fax file....");
  if (!coverEmpty) RenderRichTextPages(WPCover, pages);
  if (!docEmpty) RenderRichTextPages(WPDoc, pages);
  PageCount = static_cast<int>(pages.size());
  Status("Creating fax file........");
  std::vector<std::string> files;
  for (const QString& p : pages) files.push_back(p.toStdString());
  std::string joined;
  CheckFx(JoinFaxFiles(files, joined));
  return QString::fromStdString(joined);
}

}  // namespace orv

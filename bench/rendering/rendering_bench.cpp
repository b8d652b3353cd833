// Milliseconds to render a text-heavy page: the RTF memo of an outgoing log
// row to a one-page OFA file (load, paint at about 200 dpi, BMP, convert,
// join).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "compose/ui/fax_rendering.h"
#include "core/fax_tables.h"
#include "core/program_folder.h"

namespace orv {
namespace {

// Builds one outgoing log row whose RTFDOC memo holds a 45-paragraph document in a new temporary
// folder, then times only CreateFaxFile on that row; the setup before the loop is not measured.
void BM_RenderTextPage(benchmark::State& state) {
  char pattern[] = "/tmp/orv-render-XXXXXX";
  // mkdtemp rewrites the XXXXXX of the pattern in place, and ORVELLE_HOME is pointed at the new
  // directory before ResetProgramFolder, so the log opened next lives there and remove_all clears
  // it at the end.
  const std::string home = ::mkdtemp(pattern);
  ::setenv("ORVELLE_HOME", home.c_str(), 1);
  ResetProgramFolder();
  TFaxLogTables tables;
  tables.OpenFaxDBF();
  {
    TRichEdit doc;
    TPageLayout layout;
    layout.MarginLeft = layout.MarginRight = layout.MarginTop = layout.MarginBottom = 720;
    doc.SetPageLayout(layout);
    QString text;
    // Each of the 45 lines ends in a newline, so setPlainText gives one paragraph per line.
    for (int i = 0; i < 45; ++i)
      text += QString("Paragraph %1: the quick brown fox jumps over the lazy dog; "
                      "pack my box with five dozen liquor jugs.\n").arg(i + 1);
    doc.setPlainText(text);
    // The row is appended and posted first so that SaveRichText has a record of the log to store
    // the document in.
    tables::Table& t = *tables.FaxEngine.Data();
    t.Append();
    t.SetString("SUBJECT", "benchmark");
    t.Post();
    SaveRichText(doc, "RTFDOC", tables.FaxEngine);
  }
  TFaxRendering rendering;
  int pages = 0;
  for (auto _ : state) {
    const QString file = rendering.CreateFaxFile(tables.FaxEngine);
    pages = rendering.PageCount;
    // Each rendered file is deleted at once so the folder does not grow over the iterations; only
    // the last PageCount reaches the label.
    std::filesystem::remove(file.toStdString());
  }
  state.SetLabel(std::to_string(pages) + " page(s) a fax");
  std::filesystem::remove_all(home);
}

BENCHMARK(BM_RenderTextPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  // The platform has to be chosen before QApplication is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

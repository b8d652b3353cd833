// Fuzz target of the RTF reader: any input loads without crashing, and what
// was read writes out as RTF that reads back to the same RTF.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace {

void EnsureApplication() {
  static QGuiApplication* app = nullptr;
  if (app) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char arg0[] = "richtext_rtf_fuzz";
  static char* argv[] = {arg0, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time static
  // destructors run.
  app = new QGuiApplication(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureApplication();
  const orv::TLengthScale scale{96, 96};
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QTextDocument document;
  orv::TRtfDocumentInfo info;
  orv::ReadRtf(input, document, info, scale);
  const QByteArray written = orv::WriteRtf(document, info, scale);

  QTextDocument again;
  orv::TRtfDocumentInfo againInfo;
  const orv::TRtfReadResult result = orv::ReadRtf(written, again, againInfo, scale);
  const QByteArray rewritten = orv::WriteRtf(again, againInfo, scale);
  if (!result.Ok || rewritten != written) {
    std::fprintf(stderr, "our RTF did not read back:\n%s\n---\n%s\n", written.constData(),
                 rewritten.constData());
    std::abort();
  }
  return 0;
}

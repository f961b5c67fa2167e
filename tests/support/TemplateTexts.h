#pragma once
// The texts a report template that comes with the program places on the first page of a
// document's print, for the tests of each kind's template.

#include "core/print/PrintFormats.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportTemplate.h"
#include "core/print/ReportValues.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace till::test {

// Installs the kind's template (the print-format folder of its full name), lays the document
// out and gives the texts of its one page; a failure when any step fails or it takes more pages.
inline QStringList TemplateTexts(const QString& kind, const QString& fullName, DocumentReportData& data) {
  QStringList texts;
  const QString path = InstallDefaultFormat(kind, fullName);
  EXPECT_FALSE(path.isEmpty()) << kind.toStdString();
  const auto tpl = report::ReportTemplate::load(path);
  EXPECT_TRUE(tpl.has_value()) << kind.toStdString();
  if (!tpl) return texts;
  const report::ReportDocument laid = report::LayoutReport(*tpl, data);
  EXPECT_EQ(laid.pageCount(), 1) << kind.toStdString();
  if (laid.pageCount() < 1) return texts;
  for (const report::PlacedText& t : laid.pages[0].items) texts << t.text;
  return texts;
}

}  // namespace till::test

// Marking and conflicts on real PPD files from Debian's driver packages
// (hp-ppd, printer-driver-oki, cups-filters): from the PPD corpus when it has
// been fetched, else from the installed packages.
#include <cups/cups.h>

#include <string>

#include "marking_fixture.h"
#include "ppd/job_marking.h"
#include "runtime/handles.h"

using namespace lumivex;
using marking_test::DebianPpd;
using marking_test::Flagged;
using marking_test::Marked;

namespace {

PpdFilePtr OpenDebian(const char* package, const char* relative) {
  std::optional<std::string> path = DebianPpd(package, relative);
  if (!path) return nullptr;
  PpdFilePtr ppd = PpdOpenFile(path->c_str());
  EXPECT_TRUE(ppd) << *path << ": status " << marking_test::LastStatus();
  if (ppd) PpdMarkDefaults(ppd.get());
  return ppd;
}

#define OPEN_OR_SKIP(var, package, relative)      \
  PpdFilePtr var = OpenDebian(package, relative); \
  if (!var) GTEST_SKIP() << relative << " is neither in the corpus nor installed"

class DebianMarkingTest : public marking_test::PpdTest {};

// HP LaserJet 5000 (hp-ppd): JCLResolution, an installable duplex unit and
// page-size/tray constraints on PageSize and PageRegion alike.
TEST_F(DebianMarkingTest, HpLaserJet5000) {
  OPEN_OR_SKIP(ppd, "hp-ppd", "hp-ppd/HP/HP_LaserJet_5000_Series.ppd");
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "Letter");
  EXPECT_EQ(Marked(ppd.get(), "PageRegion"), "-");
  EXPECT_EQ(Marked(ppd.get(), "InputSlot"), "Middle");
  EXPECT_EQ(Marked(ppd.get(), "JCLResolution"), "600dpi");
  EXPECT_EQ(Marked(ppd.get(), "Duplex"), "None");
  EXPECT_EQ(PpdConflicts(ppd.get()), 0);
  EXPECT_EQ(PpdCountUnsetOptions(ppd.get()), 0);
  EXPECT_TRUE(PpdSettingsValid(ppd.get()));

  // Long-edge duplexing needs the duplex unit (Option3).
  EXPECT_FALSE(PpdInstallableAllows(ppd.get(), "Duplex", "DuplexNoTumble"));
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Duplex", "DuplexNoTumble"), 1);
  EXPECT_TRUE(PpdFindOption(ppd.get(), "Duplex")->conflicted);
  EXPECT_TRUE(PpdFindOption(ppd.get(), "Option3")->conflicted);
  EXPECT_FALSE(PpdSettingsValid(ppd.get()));
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Option3", "True"), 0);
  EXPECT_TRUE(PpdInstallableAllows(ppd.get(), "Duplex", "DuplexNoTumble"));
  EXPECT_TRUE(PpdIsInstallable(ppd.get(), "InstalledMemory"));

  // A6 may not come from the middle tray; the lower tray is not installed.
  EXPECT_EQ(PpdMarkOption(ppd.get(), "PageSize", "A6"), 2);  // also A6 with long-edge duplexing
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Duplex", "None"), 1);
  EXPECT_EQ(PpdMarkOption(ppd.get(), "InputSlot", "Lower"), 2);
  // PageRegion takes PageSize's place in the same constraints.
  EXPECT_EQ(PpdMarkOption(ppd.get(), "PageRegion", "A6"), 2);
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "-");
  EXPECT_EQ(PpdMarkOption(ppd.get(), "InputSlot", "Upper"), 0);

  // The JCL resolution has no PostScript twin in this file.
  EXPECT_EQ(PpdMarkOption(ppd.get(), "JCLResolution", "1200dpi"), 0);
  EXPECT_EQ(Marked(ppd.get(), "JCLResolution"), "1200dpi");
  EXPECT_EQ(PpdMarkOption(ppd.get(), "JCLResolution", "2400dpi"), kPpdMarkFailed);
  EXPECT_EQ(Marked(ppd.get(), "JCLResolution"), "1200dpi");

  // Job options: media items, sides and resolution.
  CupsOptions parsed;
  parsed.count = cupsParseOptions("media=Legal,Upper sides=two-sided-short-edge resolution=300dpi",
                                  0, &parsed.options);
  EXPECT_EQ(PpdMarkOptions(ppd.get(), parsed.count, parsed.options), 0);
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "Legal");
  EXPECT_EQ(Marked(ppd.get(), "InputSlot"), "Upper");
  EXPECT_EQ(Marked(ppd.get(), "Duplex"), "DuplexTumble");
  EXPECT_EQ(Marked(ppd.get(), "JCLResolution"), "300dpi");
}

// OKI B930 (printer-driver-oki): ManualFeed beside InputSlot, and Duplex
// constrained without a named choice against the missing duplex unit.
TEST_F(DebianMarkingTest, OkiB930) {
  OPEN_OR_SKIP(ppd, "printer-driver-oki", "okidata/B930PS.ppd");
  EXPECT_EQ(Marked(ppd.get(), "InputSlot"), "Slot1");
  EXPECT_EQ(Marked(ppd.get(), "ManualFeed"), "False");
  EXPECT_EQ(Marked(ppd.get(), "Resolution"), "600x600dpi");
  // Duplex None is exempt from "*Option4 False *Duplex".
  EXPECT_EQ(PpdConflicts(ppd.get()), 0);

  EXPECT_EQ(PpdMarkOption(ppd.get(), "ManualFeed", "True"), 0);
  EXPECT_EQ(Marked(ppd.get(), "InputSlot"), "-");
  EXPECT_EQ(Flagged(ppd.get(), "InputSlot"), "-");
  EXPECT_EQ(PpdMarkOption(ppd.get(), "InputSlot", "Slot2"), 0);
  EXPECT_EQ(Marked(ppd.get(), "ManualFeed"), "-");
  EXPECT_EQ(Flagged(ppd.get(), "ManualFeed"), "-");

  // Both directions of the unnamed constraint count.
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Duplex", "DuplexTumble"), 2);
  EXPECT_FALSE(PpdInstallableAllows(ppd.get(), "Duplex", "DuplexTumble"));
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Option4", "True"), 0);
  // A6 conflicts both ways round with tray 1 and with either duplexing.
  EXPECT_EQ(PpdMarkOption(ppd.get(), "InputSlot", "Slot1"), 0);
  EXPECT_EQ(PpdMarkOption(ppd.get(), "PageSize", "A6"), 4);
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Duplex", "None"), 2);
  EXPECT_EQ(PpdMarkOption(ppd.get(), "Duplex", "DuplexNoTumble"), 4);

  // Defaults again: one choice per option, no conflict.
  PpdMarkDefaults(ppd.get());
  EXPECT_EQ(Flagged(ppd.get(), "Duplex"), "None");
  EXPECT_EQ(Flagged(ppd.get(), "PageSize"), "Letter");
  EXPECT_EQ(Flagged(ppd.get(), "InputSlot"), "Slot1");
  EXPECT_EQ(PpdConflicts(ppd.get()), 0);
}

// Fuji Xerox DocuPrint CM305 (cups-filters): custom page sizes.
TEST_F(DebianMarkingTest, FujiXeroxCustomSize) {
  OPEN_OR_SKIP(ppd, "cups-filters", "cupsfilters/Fuji_Xerox-DocuPrint_CM305_df-PDF.ppd");
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "A4");
  EXPECT_EQ(PpdMarkOption(ppd.get(), "PageSize", "Custom.210x297mm"), 0);
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "Custom");
  PpdSize* size = PpdPageSize(ppd.get(), nullptr);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->name.view(), "Custom");
  EXPECT_NEAR(size->width, 595.28f, 0.01f);
  EXPECT_NEAR(size->length, 841.89f, 0.01f);
  EXPECT_NEAR(size->right, 595.28f - 11.0f, 0.01f);
  EXPECT_EQ(PpdMarkOption(ppd.get(), "PageRegion", "Custom.5x7in"), 0);
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "-");
  EXPECT_EQ(Marked(ppd.get(), "PageRegion"), "Custom");
  EXPECT_EQ(PpdMarkOption(ppd.get(), "PageSize", "{Width=300 Height=400}"), 0);
  EXPECT_EQ(Marked(ppd.get(), "PageSize"), "Custom");
  EXPECT_EQ(PpdPageSize(ppd.get(), nullptr), nullptr);  // no size carries the list
}

}  // namespace

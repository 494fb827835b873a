// IPP-style job options marked as PPD choices, and "*Option Choice" texts.
#include <cups/cups.h>

#include <string>
#include <vector>

#include "marking_fixture.h"
#include "ppd/job_marking.h"
#include "runtime/handles.h"

using namespace lumivex;
using marking_test::Flagged;
using marking_test::Marked;
using marking_test::OpenMarkingPpd;

namespace {

// Marks a job's option text in a fresh, defaulted copy of a PPD.
struct Job {
  explicit Job(const std::string& text, const std::string& ppd_text = marking_test::kMarkingPpd) {
    ppd = OpenMarkingPpd(ppd_text);
    PpdMarkDefaults(ppd.get());
    PpdMarkOption(ppd.get(), "InputSlot", "Tray1");
    parsed.count = cupsParseOptions(text.c_str(), 0, &parsed.options);
    result = PpdMarkOptions(ppd.get(), parsed.count, parsed.options);
  }
  PpdFilePtr ppd;
  CupsOptions parsed;
  int result = 0;
};

TEST(JobMarkingTest, OptionTable) {
  struct Case {
    const char* options;
    std::vector<std::pair<const char*, const char*>> marked;
    int result;
  };
  const Case cases[] = {
      {"media=Legal,Tray2", {{"PageSize", "Legal"}, {"InputSlot", "Tray2"}}, 0},
      {"media=Tray2,Legal", {{"PageSize", "Legal"}, {"InputSlot", "Tray2"}}, 0},
      {"media=A4 PageSize=Letter", {{"PageSize", "Letter"}}, 0},
      {"PageSize=Letter media=A4", {{"PageSize", "Letter"}}, 0},
      {"media=A4 PageSize=", {{"PageSize", "A4"}}, 0},  // an empty PageSize is not given
      {"media=Transparency,Tray2 InputSlot=Tray1",
       {{"MediaType", "Transparency"}, {"InputSlot", "Tray1"}, {"PageSize", "Letter"}},
       0},
      {"media=manual", {{"ManualFeed", "True"}, {"InputSlot", "-"}}, 0},
      // The array is ordered by name: ManualFeed comes first, so media's
      // InputSlot Manual then unmarks it, and media leaves ManualFeed alone.
      {"media=manual ManualFeed=False", {{"ManualFeed", "-"}, {"InputSlot", "Manual"}}, 0},
      {"sides=two-sided-long-edge",
       {{"Duplex", "DuplexNoTumble"}, {"JCLDuplex", "DuplexNoTumble"}},
       1},
      {"sides=two-sided-short-edge DuplexUnit=True", {{"Duplex", "DuplexTumble"}}, 0},
      {"sides=ONE-SIDED", {{"Duplex", "None"}}, 0},
      {"sides=two-sided-short-edge Duplex=None", {{"Duplex", "None"}}, 0},
      {"sides=two-sided-short-edge JCLDuplex=None", {{"Duplex", "None"}}, 0},
      {"sides=sideways", {{"Duplex", "None"}}, 0},
      {"resolution=600dpi", {{"Resolution", "600dpi"}, {"JCLResolution", "600dpi"}}, 0},
      {"printer-resolution=600dpi", {{"Resolution", "600dpi"}, {"JCLResolution", "600dpi"}}, 0},
      {"resolution=1200dpi printer-resolution=600dpi",
       {{"Resolution", "1200dpi"}, {"JCLResolution", "-"}},
       1},
      {"output-bin=Lower", {{"OutputBin", "Lower"}}, 0},
      {"OutputBin=Upper output-bin=Lower", {{"OutputBin", "Upper"}}, 0},
      {"multiple-document-handling=separate-documents-uncollated-copies",
       {{"Collate", "False"}},
       0},
      {"multiple-document-handling=separate-documents-collated-copies", {{"Collate", "True"}}, 0},
      {"multiple-document-handling=anything Collate=False", {{"Collate", "False"}}, 0},
      {"mirror=True", {{"MirrorPrint", "True"}}, 0},
      {"Duplex=DuplexTumble", {{"Duplex", "DuplexTumble"}}, 1},  // conflicts with the missing unit
      {"EFCopies=3", {{"Duplex", "None"}}, 1},                   // value options always give 1
      {"NoSuchOption=1 Duplex=Sideways", {{"Duplex", "None"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Job job(c.options);
    EXPECT_EQ(job.result, c.result);
    for (const auto& [keyword, choice] : c.marked)
      EXPECT_EQ(Marked(job.ppd.get(), keyword), choice) << keyword;
  }
}

TEST(JobMarkingTest, MediaItemsOfAnyLength) {
  std::string long_item(600, 'x');
  Job job("media=" + long_item + ",Legal");
  EXPECT_EQ(Marked(job.ppd.get(), "PageSize"), "Legal");
}

TEST(JobMarkingTest, FinishingsApplyTheirAttributesChoices) {
  {
    Job job("finishings=4,99,5");  // 99 has no attribute and is skipped
    EXPECT_EQ(Flagged(job.ppd.get(), "Finishing"), "Staple,Punch");
    EXPECT_EQ(Marked(job.ppd.get(), "Collate"), "True");
  }
  {
    Job job("finishings=2,4");  // below 3 ends the list
    EXPECT_EQ(Flagged(job.ppd.get(), "Finishing"), "Staple");
    EXPECT_EQ(Marked(job.ppd.get(), "Collate"), "False");
  }
  {
    Job job("finishings=5x,4");  // any other character ends it
    EXPECT_EQ(Marked(job.ppd.get(), "Collate"), "True");
    EXPECT_EQ(Flagged(job.ppd.get(), "Finishing"), "Staple,Punch");
  }
}

TEST(JobMarkingTest, SidesTakeTheFirstDuplexOptionOfThePpd) {
  const std::string efi = marking_test::PpdText(
      "*OpenUI *EFDuplex: PickOne\n*DefaultEFDuplex: False\n*EFDuplex False: \"\"\n*EFDuplex "
      "Bottom: \"b\"\n"
      "*CloseUI: *EFDuplex\n"
      "*OpenUI *JCLDuplex: PickOne\n*DefaultJCLDuplex: None\n*JCLDuplex None: \"\"\n"
      "*JCLDuplex DuplexTumble: \"t\"\n*CloseUI: *JCLDuplex\n");
  {
    Job job("sides=two-sided-short-edge", efi);
    EXPECT_EQ(Marked(job.ppd.get(), "EFDuplex"), "Bottom");
    EXPECT_EQ(Marked(job.ppd.get(), "JCLDuplex"), "None");
  }
  {
    Job job("sides=one-sided", efi);
    EXPECT_EQ(Marked(job.ppd.get(), "EFDuplex"), "False");
  }
  // Duplex without a short-edge choice: nothing, and later options are not tried.
  const std::string narrow = marking_test::PpdText(
      "*OpenUI *Duplex: PickOne\n*DefaultDuplex: None\n*Duplex None: \"\"\n*Duplex DuplexNoTumble: "
      "\"\"\n"
      "*CloseUI: *Duplex\n"
      "*OpenUI *EFDuplex: PickOne\n*DefaultEFDuplex: False\n*EFDuplex False: \"\"\n*EFDuplex "
      "Bottom: \"\"\n"
      "*CloseUI: *EFDuplex\n");
  Job job("sides=two-sided-short-edge", narrow);
  EXPECT_EQ(Marked(job.ppd.get(), "Duplex"), "None");
  EXPECT_EQ(Marked(job.ppd.get(), "EFDuplex"), "False");
  // Without Collate or ManualFeed those rules leave the PPD alone.
  Job other("multiple-document-handling=separate-documents-uncollated-copies media=manual", narrow);
  EXPECT_EQ(PpdFindOption(other.ppd.get(), "Collate"), nullptr);
  EXPECT_EQ(other.result, 0);
}

TEST(JobMarkingTest, NothingToMark) {
  PpdFilePtr ppd = OpenMarkingPpd();
  cups_option_t option{const_cast<char*>("Duplex"), const_cast<char*>("DuplexTumble")};
  EXPECT_EQ(PpdMarkOptions(nullptr, 1, &option), 0);
  EXPECT_EQ(PpdMarkOptions(ppd.get(), 0, &option), 0);
  EXPECT_EQ(PpdMarkOptions(ppd.get(), -1, &option), 0);
  EXPECT_EQ(PpdMarkOptions(ppd.get(), 1, nullptr), 0);
  EXPECT_EQ(Marked(ppd.get(), "Duplex"), "-");
}

TEST(JobMarkingTest, MarkChoicesTable) {
  struct Case {
    const char* text;
    const char* duplex;
    const char* collate;
    int result;
  };
  const Case cases[] = {
      {"*Duplex DuplexNoTumble *Collate True", "DuplexNoTumble", "True", 1},
      {"  *Duplex\tDuplexTumble\n *Collate  True  ", "DuplexTumble", "True", 1},
      {"Duplex DuplexNoTumble *Collate True", "None", "False", 0},  // no asterisk: stop
      {"*Collate True Duplex DuplexNoTumble", "None", "True", 0},
      {"*Collate", "None", "False", 0},
      {"*", "None", "False", 0},
      {"", "None", "False", 0},
      {"*NoSuch Option *Collate True", "None", "True", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PpdFilePtr ppd = OpenMarkingPpd();
    PpdMarkDefaults(ppd.get());
    EXPECT_EQ(PpdMarkChoices(ppd.get(), c.text), c.result);
    EXPECT_EQ(Marked(ppd.get(), "Duplex"), c.duplex);
    EXPECT_EQ(Marked(ppd.get(), "Collate"), c.collate);
  }
  EXPECT_EQ(PpdMarkChoices(nullptr, "*Collate True"), 0);
  PpdFilePtr ppd = OpenMarkingPpd();
  EXPECT_EQ(PpdMarkChoices(ppd.get(), nullptr), 0);
}

TEST(JobMarkingTest, MarkChoicesCutsWordsAtFortyCharacters) {
  // A 45-character keyword: the first 40 go as the option, the rest is read
  // as the choice; then the next pair follows.
  std::string long_word = "*" + std::string(40, 'K') + "Collate True *Collate True";
  PpdFilePtr ppd = OpenMarkingPpd();
  PpdMarkDefaults(ppd.get());
  EXPECT_EQ(PpdMarkChoices(ppd.get(), long_word.c_str()), 0);
  EXPECT_EQ(Marked(ppd.get(), "Collate"), "False");  // "True" was read as the next option word
}

}  // namespace

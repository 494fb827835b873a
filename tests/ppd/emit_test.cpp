// Feature code: the page size sent as PageSize or PageRegion, blocks and
// their order, custom sizes and options, custom JCL codes, and the value
// options written once.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "harness/sandbox.h"
#include "ppd/emit.h"
#include "ppd/value_options.h"
#include "ppd_test_util.h"
#include "runtime/print_system_id.h"

using namespace lumivex;
using ppdtest::Parse;
using ppdtest::Ppd;

namespace {

class EmitTest : public ppdtest::PpdTest {};

std::string Text(PpdFile* ppd, int section) {
  return PpdEmitString(ppd, section, 0.0f).value_or("(none)");
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++count;
  return count;
}

// What PpdEmit and PpdEmitFd write for a section.
std::string Written(PpdFile* ppd, int section, bool through_fd, int* result = nullptr) {
  FILE* out = tmpfile();
  int status = through_fd ? PpdEmitFd(ppd, fileno(out), section) : PpdEmit(ppd, out, section);
  if (result) *result = status;
  std::string text = ppdtest::ReadBack(out);
  fclose(out);
  return text;
}

std::string PageSizePpd(const std::string& extra) {
  return Ppd(extra +
             "*OpenUI *PageSize: PickOne\n*OrderDependency: 30 AnySetup *PageSize\n"
             "*DefaultPageSize: Letter\n*PageSize Letter: \"size-letter\"\n*CloseUI: *PageSize\n"
             "*OpenUI *PageRegion: PickOne\n*OrderDependency: 30 AnySetup *PageRegion\n"
             "*PageRegion Letter: \"region-letter\"\n*CloseUI: *PageRegion\n"
             "*PaperDimension Letter: \"612 792\"\n"
             "*OpenUI *InputSlot: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n"
             "*DefaultInputSlot: Tray1\n*InputSlot Tray1: \"tray1\"\n*InputSlot Auto: \"\"\n"
             "*CloseUI: *InputSlot\n"
             "*OpenUI *ManualFeed: Boolean\n*OrderDependency: 20 AnySetup *ManualFeed\n"
             "*DefaultManualFeed: False\n*ManualFeed True: \"manual\"\n*ManualFeed False: \"\"\n"
             "*CloseUI: *ManualFeed\n");
}

TEST_F(EmitTest, PageSizeOrPageRegionFollowsSlotFeedAndRule) {
  struct Case {
    const char* name;
    std::string extra;
    const char* slot;
    const char* manual;
    const char* expected;  // the block header sent for the page size, or ""
  };
  const Case cases[] = {
      {"slot with code, no rule, no filter: neither", "", "Tray1", "False", ""},
      {"slot with code and a filter: PageRegion",
       "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n", "Tray1", "False",
       "*PageRegion Letter"},
      {"slot without code: PageSize", "", "Auto", "False", "*PageSize Letter"},
      {"rule True keeps PageRegion", "*RequiresPageRegion All: True\n", "Tray1", "False",
       "*PageRegion Letter"},
      {"rule for the slot False drops it", "*RequiresPageRegion Tray1: False\n", "Tray1", "False",
       ""},
      {"manual feed keeps PageRegion whatever the rule", "*RequiresPageRegion All: False\n", "Auto",
       "True", "*PageRegion Letter"},
  };
  for (const Case& c : cases) {
    auto ppd = Parse(PageSizePpd(c.extra));
    ASSERT_TRUE(ppd) << c.name;
    PpdMarkDefaults(ppd.get());
    PpdMarkOption(ppd.get(), "InputSlot", c.slot);
    PpdMarkOption(ppd.get(), "ManualFeed", c.manual);
    std::string text = Text(ppd.get(), kPpdOrderAny);
    EXPECT_EQ(Count(text, "%%BeginFeature: *Page"), std::string(c.expected).empty() ? 0u : 1u)
        << c.name << "\n"
        << text;
    if (*c.expected) {
      EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
    }
  }
}

TEST_F(EmitTest, BlocksInOrderDependencyOrderThenPpdOrder) {
  auto ppd =
      Parse(Ppd("*OpenGroup: One\n"
                "*OpenUI *Zed: PickOne\n*OrderDependency: 20 AnySetup *Zed\n*DefaultZed: A\n"
                "*Zed A: \"zed\"\n*CloseUI: *Zed\n"
                "*OpenUI *Alpha: PickOne\n*OrderDependency: 20 AnySetup *Alpha\n"
                "*DefaultAlpha: A\n*Alpha A: \"alpha\"\n*CloseUI: *Alpha\n*CloseGroup: One\n"
                "*OpenGroup: Two\n"
                "*OpenUI *Early: PickOne\n*OrderDependency: 10 AnySetup *Early\n"
                "*DefaultEarly: A\n*Early A: \"early\n\"\n*CloseUI: *Early\n"
                "*OpenUI *Page: PickOne\n*OrderDependency: 5 PageSetup *Page\n"
                "*DefaultPage: A\n*Page A: \"page\"\n*CloseUI: *Page\n"
                "*OpenUI *JCLOne: PickOne\n*OrderDependency: 5 JCLSetup *JCLOne\n"
                "*DefaultJCLOne: A\n*JCLOne A: \"@PJL ONE<0A>\"\n*CloseUI: *JCLOne\n"
                "*CloseGroup: Two\n"));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  EXPECT_EQ(Text(ppd.get(), kPpdOrderAny),
            "[{\n%%BeginFeature: *Early A\nearly\n%%EndFeature\n} stopped cleartomark\n"
            "[{\n%%BeginFeature: *Zed A\nzed\n%%EndFeature\n} stopped cleartomark\n"
            "[{\n%%BeginFeature: *Alpha A\nalpha\n%%EndFeature\n} stopped cleartomark\n");
  EXPECT_EQ(Text(ppd.get(), kPpdOrderJcl), "@PJL ONE\n");
  EXPECT_EQ(PpdEmitString(ppd.get(), kPpdOrderAny, 15.0f).value_or(""),
            "[{\n%%BeginFeature: *Zed A\nzed\n%%EndFeature\n} stopped cleartomark\n"
            "[{\n%%BeginFeature: *Alpha A\nalpha\n%%EndFeature\n} stopped cleartomark\n");
  EXPECT_FALSE(PpdEmitString(ppd.get(), kPpdOrderExit, 0.0f));
  EXPECT_FALSE(PpdEmitString(nullptr, kPpdOrderAny, 0.0f));
}

TEST_F(EmitTest, CustomPageSizeWithDefaultPositions) {
  auto ppd = Parse(PageSizePpd("*CustomPageSize True: \"\"\n"));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  ASSERT_GE(PpdMarkOption(ppd.get(), "PageSize", "Custom.612x792"), 0);
  EXPECT_EQ(Text(ppd.get(), kPpdOrderAny)
                .substr(Text(ppd.get(), kPpdOrderAny).find("[{\n%%BeginFeature: *Custom")),
            "[{\n%%BeginFeature: *CustomPageSize True\n612\n792\n0\n0\n1\n"
            "pop pop pop\n<</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\n"
            "%%EndFeature\n} stopped cleartomark\n");
}

// More choices than the old fixed collection held all go out.
TEST_F(EmitTest, NoCapOnTheNumberOfChoices) {
  std::string body;
  for (int i = 0; i < 1200; ++i) {
    std::string key = "Opt" + std::to_string(i);
    body += "*OpenUI *" + key + ": PickOne\n*OrderDependency: 10 AnySetup *" + key + "\n*Default" +
            key + ": A\n*" + key + " A: \"c\"\n*CloseUI: *" + key + "\n";
  }
  auto ppd = Parse(Ppd(body));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  EXPECT_EQ(PpdCollect(ppd.get(), kPpdOrderAny).size(), 1200u);
  EXPECT_EQ(Count(Text(ppd.get(), kPpdOrderAny), "%%BeginFeature:"), 1200u);
}

// A custom JCL code gets its "\N" filled with the parameter of order N (a
// text without double quotes or control characters) and its hex decoded;
// the parsed record keeps the code as read.
TEST_F(EmitTest, CustomJclCodeIsFilledAndDecoded) {
  auto ppd = ppdtest::OpenText(ppdtest::Fixture("emit-laser.ppd"));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  ASSERT_GE(PpdMarkOption(ppd.get(), "JCLHold", "{Key=1234 Name=Bo\"b\x01}"), 0);
  EXPECT_EQ(Text(ppd.get(), kPpdOrderJcl),
            "@PJL SET ECONOMODE=OFF\n@PJL SET HOLD=ON\n@PJL SET HOLDKEY=1234\n"
            "@PJL SET HOLDNAME=\"Bo'b?\"\n");
  PpdChoice* custom = PpdFindChoice(PpdFindOption(ppd.get(), "JCLHold"), "Custom");
  ASSERT_TRUE(custom && custom->code);
  EXPECT_EQ(*custom->code,
            "@PJL SET HOLD=ON<0A>@PJL SET HOLDKEY=\\1<0A>@PJL SET HOLDNAME=<22>\\2<22><0A>");
}

TEST_F(EmitTest, CustomStringParameterIsEscaped) {
  auto ppd = ppdtest::OpenText(ppdtest::Fixture("emit-laser.ppd"));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  ASSERT_GE(PpdMarkOption(ppd.get(), "Watermark", "{Angle=-5 Scale=0.25 Text=a(b)\\}"), 0);
  std::string text = Text(ppd.get(), kPpdOrderPage);
  EXPECT_NE(text.find("%%BeginFeature: *CustomWatermark True\n-5\n0.25\n(a\\050b\\051\\\\)\n"
                      "ACMEwatermark\n%%EndFeature\n"),
            std::string::npos)
      << text;
}

std::string ValueOptionPpd(const char* anysetup_choice) {
  return Ppd(std::string(anysetup_choice) +
             "*%EFIGroup *EFGroup EFJobInfo/Job Information\n"
             "*%EFIJobNote *EFNotes/Notes: \"40 Alpha Numeric\"\n"
             "*%Notes1: \"(<*EFNotes>) ACMEnote\"\n*CloseUI: *EFNotes\n");
}

// A value option goes out once, whatever the print system, also when no
// other choice of AnySetup is marked.
TEST_F(EmitTest, ValueOptionsAreWrittenOnce) {
  const std::string choice =
      "*OpenUI *Collate: Boolean\n*OrderDependency: 10 AnySetup *Collate\n*DefaultCollate: True\n"
      "*Collate True: \"c\"\n*Collate False: \"\"\n*CloseUI: *Collate\n";
  for (int system : {1, 2, 3}) {
    for (bool with_choice : {true, false}) {
      for (bool through_fd : {false, true}) {
        SetCurrentPrintSystemId(system);
        auto ppd = Parse(ValueOptionPpd(with_choice ? choice.c_str() : ""));
        ASSERT_TRUE(ppd);
        PpdMarkDefaults(ppd.get());
        PpdOption* notes = PpdFindOption(ppd.get(), "EFNotes");
        ASSERT_TRUE(notes && notes->ui == kPpdUiText);
        ASSERT_GE(PpdMarkOption(ppd.get(), "EFNotes", "hello"), 0);
        int result = -2;
        std::string text = Written(ppd.get(), kPpdOrderAny, through_fd, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Count(text, "(hello) ACMEnote"), 1u)
            << "system " << system << " choice " << with_choice << "\n"
            << text;
        EXPECT_EQ(Count(text, "%%BeginFeature: *Collate True"), with_choice ? 1u : 0u);
        // Also on a stream without a descriptor.
        std::string in_memory =
            ppdtest::Captured([&](FILE* out) { PpdEmit(ppd.get(), out, kPpdOrderAny); });
        EXPECT_EQ(Count(in_memory, "(hello) ACMEnote"), 1u) << in_memory;
      }
    }
  }
  SetCurrentPrintSystemId(0);
}

TEST_F(EmitTest, WritingFailsWithoutPpdOrOutputOrOnAFailedWrite) {
  auto ppd = Parse(PageSizePpd(""));
  ASSERT_TRUE(ppd);
  PpdMarkDefaults(ppd.get());
  EXPECT_EQ(PpdEmit(nullptr, stdout, kPpdOrderAny), -1);
  EXPECT_EQ(PpdEmit(ppd.get(), nullptr, kPpdOrderAny), -1);
  EXPECT_EQ(PpdEmitFd(ppd.get(), -1, kPpdOrderAny), -1);
  EXPECT_EQ(PpdEmitFd(nullptr, 1, kPpdOrderAny), -1);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  close(pipes[0]);
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(PpdEmitFd(ppd.get(), pipes[1], kPpdOrderAny), -1);
  FILE* out = fdopen(pipes[1], "w");
  EXPECT_EQ(PpdEmit(ppd.get(), out, kPpdOrderAny), -1);
  fclose(out);
}

}  // namespace

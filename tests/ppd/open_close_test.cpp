// Opening PPD files by path, descriptor and stream; line-end styles, gzip
// and the LanguageEncoding table.
#include <fcntl.h>
#include <unistd.h>

#include <cups/language.h>

#include <cstdio>
#include <string>

#include "harness/sandbox.h"
#include "ppd_test_util.h"

using namespace lumivex;
using ppdtest::Fixture;
using ppdtest::LastStatus;
using ppdtest::MemoryFd;
using ppdtest::Summary;

namespace {

class OpenCloseTest : public ppdtest::PpdTest {};

std::string WithLineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TEST_F(OpenCloseTest, LineEndStylesAndGzipGiveTheSameFile) {
  std::string plain = Fixture("acme-laser.ppd");
  auto reference = PpdOpenFile(harness::SourcePath("tests/ppd/fixtures/acme-laser.ppd").c_str());
  ASSERT_TRUE(reference) << LastStatus();
  std::string expected = Summary(*reference);
  EXPECT_NE(expected.find("choice 600dpi/600 dpi \"\n<</HWResolution"), std::string::npos);

  for (const char* end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end[1] ? "CRLF" : "CR");
    auto ppd = ppdtest::OpenText(WithLineEnds(plain, end));
    ASSERT_TRUE(ppd) << LastStatus();
    EXPECT_EQ(Summary(*ppd), expected);
  }

  auto gz = PpdOpenFile(harness::SourcePath("tests/ppd/fixtures/acme-laser.ppd.gz").c_str());
  ASSERT_TRUE(gz) << LastStatus();
  EXPECT_EQ(Summary(*gz), expected);

  // Compressed data through a descriptor too.
  int fd = MemoryFd("");
  CupsFile out(cupsFileOpenFd(dup(fd), "w9"));
  ASSERT_TRUE(out);
  cupsFileWrite(out.get(), plain.data(), plain.size());
  out.reset();
  lseek(fd, 0, SEEK_SET);
  char magic[2] = {};
  ASSERT_EQ(pread(fd, magic, 2, 0), 2);
  EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0x1f);
  auto from_fd = PpdOpenFd(fd);
  ASSERT_TRUE(from_fd) << LastStatus();
  EXPECT_EQ(Summary(*from_fd), expected);
}

TEST_F(OpenCloseTest, StrictConformanceAcceptsTheFixtures) {
  PpdSetConformance(kPpdConformStrict);
  for (const char* name : {"acme-laser.ppd", "acme-laser.ppd.gz", "efi-suite.ppd"}) {
    EXPECT_TRUE(PpdOpenFile(harness::SourcePath(std::string("tests/ppd/fixtures/") + name).c_str()))
        << name;
    EXPECT_EQ(LastStatus(), 0) << name;
  }
}

TEST_F(OpenCloseTest, OpenFdTakesTheDescriptor) {
  int fd = MemoryFd(ppdtest::Ppd("*Foo: 1\n"));
  auto ppd = PpdOpenFd(fd);
  ASSERT_TRUE(ppd);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed with the stream
}

TEST_F(OpenCloseTest, OpenStreamLeavesTheCallersStreamOpen) {
  FILE* fp = fdopen(MemoryFd(ppdtest::Ppd("*Foo: 1\n")), "r");
  ASSERT_TRUE(fp);
  int fd = fileno(fp);
  auto ppd = PpdOpenStream(fp);
  ASSERT_TRUE(ppd) << LastStatus();
  EXPECT_TRUE(PpdFindAttr(ppd.get(), "Foo", nullptr));
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // the caller's descriptor is still open
  // The caller's stream still works and its close is the only one.
  rewind(fp);
  char first[16] = {};
  ASSERT_TRUE(fgets(first, sizeof(first), fp));
  EXPECT_STREQ(first, "*PPD-Adobe: \"4.");
  EXPECT_EQ(fclose(fp), 0);
}

TEST_F(OpenCloseTest, OpenStreamStartsWhereTheCallerStands) {
  std::string text = "junk line\n" + ppdtest::Ppd("*Foo: 1\n");
  FILE* fp = fdopen(MemoryFd(text), "r");
  ASSERT_TRUE(fp);
  char junk[32];
  ASSERT_TRUE(fgets(junk, sizeof(junk), fp));  // stdio has buffered the whole file
  auto ppd = PpdOpenStream(fp);
  EXPECT_TRUE(ppd) << LastStatus();
  fclose(fp);
}

TEST_F(OpenCloseTest, OpenStreamWithoutDescriptorReportsAStatus) {
  char buffer[] = "*PPD-Adobe: \"4.3\"\n";
  FILE* fp = fmemopen(buffer, sizeof(buffer) - 1, "r");
  ASSERT_TRUE(fp);
  EXPECT_FALSE(PpdOpenStream(fp));
  EXPECT_EQ(LastStatus(), kPpdFileOpenError);
  fclose(fp);
}

TEST_F(OpenCloseTest, OpenLibraryStreamKeepsItOpen) {
  ppdtest::MemoryStream stream(ppdtest::Ppd("*Foo: 1\n"));
  auto ppd = PpdOpenStream(stream.get());
  ASSERT_TRUE(ppd);
  EXPECT_TRUE(cupsFileEOF(stream.get()));
}

TEST_F(OpenCloseTest, OpenFileByPath) {
  int fd = MemoryFd(ppdtest::Ppd("*Foo: 1\n"));
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto ppd = PpdOpenFile(path.c_str());
  EXPECT_TRUE(ppd);
  EXPECT_EQ(LastStatus(), 0);
  close(fd);
  PpdClose(std::move(ppd));
  PpdClose(nullptr);
}

TEST_F(OpenCloseTest, EncodingTable) {
  struct {
    const char* name;
    int code;
  } cases[] = {
      {"ISOLatin1", CUPS_ISO8859_1},
      {"isolatin2", CUPS_ISO8859_2},
      {"ISOLatin5", CUPS_ISO8859_9},
      {"JIS83-RKSJ", CUPS_WINDOWS_932},
      {"MacStandard", CUPS_MAC_ROMAN},
      {"WINDOWSANSI", CUPS_WINDOWS_1252},
      {"UTF-8", CUPS_UTF8},
      {"Cyrillic", CUPS_UTF8},
      {"", CUPS_UTF8},
  };
  for (auto& c : cases) EXPECT_EQ(PpdGetEncoding(c.name), c.code) << c.name;
  EXPECT_EQ(PpdGetEncoding(nullptr), CUPS_UTF8);
  EXPECT_EQ(CUPS_ISO8859_9, 9);
}

TEST_F(OpenCloseTest, EncodingsConvertDisplayTexts) {
  struct {
    const char* encoding;
    std::string raw;
    std::string utf8;
  } cases[] = {
      {"ISOLatin5", "\xdd", "\xc4\xb0"},  // Turkish dotted capital I, not Cyrillic
      {"ISOLatin1", "\xe9", "\xc3\xa9"},
      {"MacStandard", "\x8e", "\xc3\xa9"},         // é in Mac Roman
      {"WindowsANSI", "\x80", "\xe2\x82\xac"},     // €
      {"JIS83-RKSJ", "\x93\xfa", "\xe6\x97\xa5"},  // 日
      {"UTF-8", "\xc3\xa9", "\xc3\xa9"},
  };
  for (auto& c : cases) {
    auto ppd =
        ppdtest::Parse(ppdtest::Ppd(std::string("*LanguageEncoding: ") + c.encoding +
                                    "\n*OpenUI *Opt/" + c.raw + ": PickOne\n*CloseUI: *Opt\n"));
    ASSERT_TRUE(ppd) << c.encoding;
    EXPECT_EQ(PpdFindOption(ppd.get(), "Opt")->text.view(), c.utf8) << c.encoding;
  }
}

TEST_F(OpenCloseTest, CharacterConverterIsClosedOnlyWhenOpen) {
  auto failed = ppdtest::Parse(ppdtest::Ppd(""));
  ASSERT_TRUE(failed);
  failed->converter = reinterpret_cast<iconv_t>(-1);
  PpdClose(std::move(failed));  // must not close the failure value
  auto opened = ppdtest::Parse(ppdtest::Ppd(""));
  ASSERT_TRUE(opened);
  opened->converter = iconv_open("UTF-8", "ISO-8859-1");
  PpdClose(std::move(opened));
}

}  // namespace

// Ghostscript through its pipe: the argument vector (a recording stand-in),
// the descriptors it hands over or keeps, and real output from Debian's gs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/ghostscript.h"
#include "config/global_options.h"
#include "config/printer_options_fixture.h"
#include "harness/descriptors.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "runtime/process.h"

namespace {

using lumivex::CupsFile;

constexpr const char* kHelloPs =
    "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Hello Lumivex) show "
    "showpage\n";

// Everything the stream gives, then the stream is closed.
std::string Drain(cups_file_t* stream) {
  std::string data;
  char buffer[4096];
  for (ssize_t n; (n = cupsFileRead(stream, buffer, sizeof buffer)) > 0;)
    data.append(buffer, static_cast<size_t>(n));
  cupsFileClose(stream);
  return data;
}

class GhostscriptTest : public printer_options_test::PrinterOptionsTest {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    PrinterOptionsTest::SetUp();
    dir_ = harness::ScratchDir("gs");
    recorder_ = dir_ + "/gs-recorder";
    harness::WriteFile(recorder_, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"[$a]\"; done\n",
                       0755);
    harness::WriteFile(dir_ + "/in.ps", kHelloPs);
  }
  // Records the vector instead of running Ghostscript.
  void UseRecorder() {
    ASSERT_EQ(lumivex::SetGlobalOption("ghostscript", recorder_.c_str(), 0), 1);
  }
  // Runs it and gives its output and exit result.
  std::string Output(lumivex::Printer* printer, const char* device, const char* path,
                     cups_file_t* input = nullptr, int* result = nullptr) {
    pid_t pid = 0;
    cups_file_t* stream = lumivex::RunGhostscript(printer, device, path, input, &pid);
    EXPECT_NE(stream, nullptr);
    if (!stream) return "";
    EXPECT_GT(pid, 0);
    std::string out = Drain(stream);
    const int status = lumivex::WaitForChild(pid, false, 0);
    if (result) *result = status;
    return out;
  }
  // Replaces the printer's PPD before it is first loaded.
  void UsePpd(const std::string& body) {
    other_fd_ = printer_options_test::MemoryFile(body);
    printer_->ppd_path = "/proc/self/fd/" + std::to_string(other_fd_);
  }
  void TearDown() override {
    if (other_fd_ >= 0) close(other_fd_);
    PrinterOptionsTest::TearDown();
  }
  std::string dir_, recorder_;
  int other_fd_ = -1;
};

constexpr const char* kCommon = "[-dNOPAUSE]\n[-dBATCH]\n[-dSAFER]\n[-q]\n[-sOutputFile=-]\n";

TEST_F(GhostscriptTest, VectorWithoutPrinter) {
  UseRecorder();
  int result = -1;
  EXPECT_EQ(Output(nullptr, "pswrite", "/tmp/in.ps", nullptr, &result),
            "[" + recorder_ + "]\n" + kCommon + "[-sDEVICE=pswrite]\n[/tmp/in.ps]\n");
  EXPECT_EQ(result, 0);
}

TEST_F(GhostscriptTest, InputPathIsNeverTakenForASwitch) {
  UseRecorder();
  const std::string head = "[" + recorder_ + "]\n" + kCommon + "[-sDEVICE=txtwrite]\n";
  EXPECT_EQ(Output(nullptr, "txtwrite", "-dNOSAFER"), head + "[./-dNOSAFER]\n");
  EXPECT_EQ(Output(nullptr, "txtwrite", "@args"), head + "[./@args]\n");
  EXPECT_EQ(Output(nullptr, "txtwrite", "dir/-x.ps"), head + "[dir/-x.ps]\n");
}

TEST_F(GhostscriptTest, VectorWithPrinterResolutionAndMarkedSize) {
  UseRecorder();
  EXPECT_EQ(Output(printer_, "pdfwrite", nullptr),
            "[" + recorder_ + "]\n" + kCommon +
                "[-sDEVICE=pdfwrite]\n[-r300]\n[-dDEVICEWIDTHPOINTS=612]\n"
                "[-dDEVICEHEIGHTPOINTS=792]\n[-]\n");
}

TEST_F(GhostscriptTest, NoMarkedSizeLeavesThePageSizeToGhostscript) {
  UseRecorder();
  UsePpd(
      "*PPD-Adobe: \"4.3\"\n*OpenUI *Resolution: PickOne\n*DefaultResolution: 600dpi\n"
      "*Resolution 600dpi: \"\"\n*CloseUI: *Resolution\n");
  EXPECT_EQ(Output(printer_, "pdfwrite", nullptr),
            "[" + recorder_ + "]\n" + kCommon + "[-sDEVICE=pdfwrite]\n[-r600]\n[-]\n");
}

TEST_F(GhostscriptTest, ResolutionZeroFailsWithoutLeakingThePipe) {
  UseRecorder();
  UsePpd("*PPD-Adobe: \"4.3\"\n*PageSize Letter: \"\"\n");
  harness::MessageCapture capture;
  const int before = harness::OpenDescriptorCount();
  pid_t pid = 0;
  EXPECT_EQ(lumivex::RunGhostscript(printer_, "pdfwrite", nullptr, nullptr, &pid), nullptr);
  EXPECT_EQ(harness::OpenDescriptorCount(), before);
  EXPECT_EQ(pid, 0);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0], "Ghostscript call failed: Printing resolution is 0!\n");
}

// Ghostscript runs the job's PostScript: it gets its input, the pipe to its
// reader and standard error, and none of its caller's other descriptors.
TEST_F(GhostscriptTest, GhostscriptGetsOnlyItsStreams) {
  ASSERT_EQ(lumivex::SetGlobalOption("ghostscript", harness::FdListTool(), 0), 1);
  const int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  CupsFile input(cupsFileOpen((dir_ + "/in.ps").c_str(), "r"));
  ASSERT_TRUE(input);
  int result = -1;
  const std::string listing = Output(nullptr, "txtwrite", nullptr, input.get(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(harness::ListedDescriptors(listing), (std::vector<int>{0, 1, 2})) << listing;
  EXPECT_NE(listing.find("0 " + dir_ + "/in.ps\n"), std::string::npos) << listing;
  close(stray);
}

TEST_F(GhostscriptTest, InputStreamStaysTheCallers) {
  CupsFile input(cupsFileOpen((dir_ + "/in.ps").c_str(), "r"));
  ASSERT_TRUE(input);
  const int fd = cupsFileNumber(input.get());
  int result = -1;
  const std::string out = Output(nullptr, "txtwrite", nullptr, input.get(), &result);
  EXPECT_NE(out.find("Hello Lumivex"), std::string::npos) << out;
  EXPECT_EQ(result, 0);
  // Ghostscript read a duplicate: the stream's own descriptor is still open.
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(cupsFileClose(input.release()), 0);
}

TEST_F(GhostscriptTest, RealGhostscriptGetsThePrintersPageSize) {
  lumivex::SetPrinterOption(printer_, "PageSize", "A4", 0, 0, 0);
  int result = -1;
  const std::string pdf = Output(printer_, "pdfwrite", (dir_ + "/in.ps").c_str(), nullptr, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595 842]"), std::string::npos);
}

TEST_F(GhostscriptTest, ProgramThatCannotRunGivesAnEmptyOutput) {
  ASSERT_EQ(lumivex::SetGlobalOption("ghostscript", (dir_ + "/missing-gs").c_str(), 0), 1);
  int result = -1;
  EXPECT_EQ(Output(nullptr, "txtwrite", (dir_ + "/in.ps").c_str(), nullptr, &result), "");
  EXPECT_EQ(result, 1);
}

}  // namespace

// The owning handles: each resource is released once, moves hand it over,
// and standard input is never closed through a libcups file handle.
#include "runtime/handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace lumivex {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesOnceAndHandsOverOnMove) {
  Fd first(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(first);
  const int number = first.get();
  Fd second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), number);
  Fd third;
  third = std::move(second);
  EXPECT_EQ(third.get(), number);
  EXPECT_TRUE(IsOpen(number));
  third.reset();
  EXPECT_FALSE(IsOpen(number));
  EXPECT_FALSE(third);
  third.reset();  // nothing held: nothing closed again
}

TEST(Fd, ReleaseLeavesTheDescriptorOpen) {
  int number = -1;
  {
    Fd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    number = fd.release();
    EXPECT_EQ(fd.get(), -1);
  }
  EXPECT_TRUE(IsOpen(number));
  close(number);
}

TEST(Fd, ClosingKeepsErrnoAndCloseReportsItsOwnResult) {
  {
    Fd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    errno = ENOENT;
  }
  EXPECT_EQ(errno, ENOENT);
  Fd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(fd.Close(), 0);
  EXPECT_FALSE(fd);
  EXPECT_EQ(fd.Close(), 0);  // nothing left to close
}

TEST(PipePair, BothEndsAreOwnedAndCarryData) {
  std::optional<PipePair> pipe = PipePair::Open(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  const int read_end = pipe->read_end.get();
  const int write_end = pipe->write_end.get();
  EXPECT_NE(fcntl(read_end, F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_EQ(write(write_end, "ab", 2), 2);
  pipe->write_end.reset();
  char buffer[4] = {};
  EXPECT_EQ(read(read_end, buffer, sizeof buffer), 2);
  EXPECT_EQ(read(read_end, buffer, sizeof buffer), 0);  // the write end is gone
  pipe.reset();
  EXPECT_FALSE(IsOpen(read_end));
}

TEST(CupsFile, StandardInputStaysOpenOtherFilesClose) {
  { CupsFile in(cupsFileStdin()); }
  EXPECT_TRUE(IsOpen(STDIN_FILENO));
  EXPECT_EQ(cupsFileNumber(cupsFileStdin()), STDIN_FILENO);

  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  { CupsFile file(cupsFileOpenFd(fd, "r")); }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(CupsOptions, FreedOnceAndMovable) {
  CupsOptions options;
  options.count = cupsParseOptions("a=1 b=2", 0, &options.options);
  ASSERT_EQ(options.count, 2);
  CupsOptions moved(std::move(options));
  EXPECT_EQ(options.count, 0);
  EXPECT_EQ(options.options, nullptr);
  EXPECT_STREQ(cupsGetOption("b", moved.count, moved.options), "2");
  CupsOptions assigned;
  assigned = std::move(moved);
  EXPECT_STREQ(cupsGetOption("a", assigned.count, assigned.options), "1");
}

TEST(PointerHandles, ReleaseWhatTheyHold) {
  // The leak checker sees anything left unreleased.
  IppRequest request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  ASSERT_TRUE(request);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               "ipp://localhost/printers/x");
  XmlDoc doc(xmlNewDoc(X("1.0")));
  ASSERT_TRUE(doc);
  xmlDocSetRootElement(doc.get(), xmlNewDocNode(doc.get(), nullptr, X("lumivex"), nullptr));
  StdioFile file(fopen("/dev/null", "re"));
  ASSERT_TRUE(file);
  const int number = fileno(file.get());
  file.reset();
  EXPECT_FALSE(IsOpen(number));
}

TEST(XmlText, SameBytesEitherWay) {
  const char* text = "printer";
  EXPECT_EQ(static_cast<const void*>(X(text)), static_cast<const void*>(text));
  EXPECT_EQ(C(X(text)), text);
}

}  // namespace
}  // namespace lumivex

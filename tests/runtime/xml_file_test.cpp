// Reading XML files through a descriptor of our own: regular files only,
// names taken as written, gzip-compressed files read as before.
#include "runtime/xml_file.h"

#include <cups/file.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "harness/sandbox.h"

namespace {

using lumivex::ReadXmlFile;
using lumivex::XmlFileState;

TEST(ReadXmlFile, StatesOfWhatLiesAtThePath) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("xml");
  harness::WriteFile(dir + "/good.xml", "<lumivex system=\"cups\"/>");
  harness::WriteFile(dir + "/broken.xml", "<lumivex");
  harness::WriteFile(dir + "/empty.xml", "");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("good.xml", (dir + "/link").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/a%41b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/aAb").c_str(), 0755), 0);
  harness::WriteFile(dir + "/aAb/x.xml", "<other/>");  // what "%41" unescaped names
  lumivex::CupsFile packed(cupsFileOpen((dir + "/packed.xml").c_str(), "w9"));
  ASSERT_TRUE(packed);
  cupsFilePuts(packed.get(), "<lumivex system=\"bsd\"/>");
  packed.reset();
  ASSERT_EQ(harness::ReadFile(dir + "/packed.xml").substr(0, 2), "\x1f\x8b");

  struct Case {
    std::string path;
    XmlFileState state;
    const char* system;  // the root's `system` when read
  };
  const Case cases[] = {
      {dir + "/good.xml", XmlFileState::kRead, "cups"},
      {dir + "/link", XmlFileState::kRead, "cups"},
      {dir + "/packed.xml", XmlFileState::kRead, "bsd"},
      {dir + "/broken.xml", XmlFileState::kNotParsed, nullptr},
      {dir + "/empty.xml", XmlFileState::kNotParsed, nullptr},
      {dir + "/missing.xml", XmlFileState::kMissing, nullptr},
      {dir + "/a%41b/x.xml", XmlFileState::kMissing, nullptr},
      {"-", XmlFileState::kMissing, nullptr},  // a file name, never standard input
      {dir + "/fifo", XmlFileState::kNotRegular, nullptr},
      {dir, XmlFileState::kNotRegular, nullptr},
      {"/dev/null", XmlFileState::kNotRegular, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();  // libxml2's own parse reports
    lumivex::XmlFile file = ReadXmlFile(c.path, XML_PARSE_NOBLANKS);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.state, c.state);
    EXPECT_EQ(file.doc != nullptr, c.system != nullptr);
    if (file.doc) {
      xmlChar* system = xmlGetProp(xmlDocGetRootElement(file.doc.get()), lumivex::X("system"));
      EXPECT_STREQ(reinterpret_cast<const char*>(system), c.system);
      xmlFree(system);
    }
  }
}

}  // namespace

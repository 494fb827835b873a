// Reading and saving XML files through a descriptor of our own: regular
// files only, names taken as written, gzip-compressed files read and written
// compressed as before, and every save reading back.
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
using lumivex::SaveXmlFile;
using lumivex::XmlFileState;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string FormattedText(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(doc, &text, &size, 1);
  std::string result(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return result;
}

void WriteGzipFile(const std::string& path, const std::string& content, const char* mode) {
  cups_file_t* packed = cupsFileOpen(path.c_str(), mode);
  ASSERT_TRUE(packed);
  cupsFilePuts(packed, content.c_str());
  cupsFileClose(packed);
  ASSERT_EQ(harness::ReadFile(path).substr(0, 2), "\x1f\x8b");
}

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
  WriteGzipFile(dir + "/packed.xml", "<lumivex system=\"bsd\"/>", "w9");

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

// A value libxml2's encoder for the declared encoding cannot write: an
// encoder reached through an iconv alias stopped there, left the file
// truncated and reported success.
TEST(SaveXmlFile, EveryDeclaredEncodingReadsBack) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("xml-save");
  const std::string value = "caf\xc3\xa9 \xe2\x9c\x93 end";  // "café ✓ end"
  struct Case {
    const char* declared;  // none: no declaration
    const char* value;
    const char* written;  // the saved file's declaration
  };
  const Case cases[] = {
      {"ISO-885-91", value.c_str(), "UTF-8"},      {"latin-1", value.c_str(), "UTF-8"},
      {"latin-1", "caf\xc3\xa9", "latin-1"},        // what the encoder can hold keeps its encoding
      {"ISO-8859-1", value.c_str(), "ISO-8859-1"},  // libxml2's own encoder writes "&#10003;"
      {"UTF-8", value.c_str(), "UTF-8"},           {nullptr, value.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    const std::string declared = c.declared ? c.declared : "(none)";
    SCOPED_TRACE(declared + " " + c.value);
    const std::string head = c.declared ? "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n"
                                        : "<?xml version=\"1.0\"?>\n";
    const std::string source =
        head + "<tessarin version=\"1.0\"><lumivex path=\"/x\"/></tessarin>\n";
    xmlDocPtr doc = xmlReadMemory(source.data(), static_cast<int>(source.size()), nullptr, nullptr,
                                  XML_PARSE_NOBLANKS);
    ASSERT_TRUE(doc);
    xmlNodePtr product = xmlDocGetRootElement(doc)->children;
    xmlNodePtr option = xmlNewChild(product, nullptr, X("option"), nullptr);
    xmlSetProp(option, X("name"), X("mark"));
    xmlSetProp(option, X("value"), X(c.value));
    const std::string path = dir + "/settings.conf";
    ASSERT_TRUE(SaveXmlFile(path, doc));

    const std::string saved = harness::ReadFile(path);
    std::string expected_head = "<?xml version=\"1.0\"?>\n";
    if (c.written)
      expected_head = "<?xml version=\"1.0\" encoding=\"" + std::string(c.written) + "\"?>\n";
    EXPECT_EQ(saved.substr(0, expected_head.size()), expected_head);
    // Ordinary documents are written byte for byte as libxml2 writes them.
    if (!c.declared || declared == "UTF-8") {
      EXPECT_EQ(saved, FormattedText(doc));
    }
    xmlFreeDoc(doc);

    lumivex::XmlFile file = ReadXmlFile(path, XML_PARSE_NOBLANKS);
    ASSERT_EQ(file.state, XmlFileState::kRead) << saved;
    xmlNodePtr read_product = xmlDocGetRootElement(file.doc.get())->children;
    ASSERT_TRUE(read_product && read_product->children);
    xmlChar* read_value = xmlGetProp(read_product->children, X("value"));
    EXPECT_STREQ(reinterpret_cast<const char*>(read_value), c.value);
    xmlFree(read_value);
  }
}

TEST(SaveXmlFile, ADocumentThatWouldNotReadBackIsNotWritten) {
  REQUIRE_SANDBOX();
  const std::string path = harness::ScratchDir("xml-save") + "/doc.xml";
  harness::WriteFile(path, "<lumivex system=\"cups\"/>\n");
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("lumivex"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNodeSetName(root, X("not a name"));  // libxml2 takes any text
  errno = 0;
  EXPECT_FALSE(SaveXmlFile(path, doc));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(harness::ReadFile(path), "<lumivex system=\"cups\"/>\n");
  xmlFreeDoc(doc);
}

// libxml2 saved a document read from a gzip file compressed again.
TEST(SaveXmlFile, GzipDocumentsStayCompressed) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("xml-gzip");
  const std::string content = "<?xml version=\"1.0\"?>\n<lumivex system=\"bsd\"/>\n";
  struct Case {
    const char* name;
    const char* mode;  // cupsFileOpen mode; none: a plain file
  };
  const Case cases[] = {{"plain.xml", nullptr}, {"fast.xml", "w1"}, {"best.xml", "w9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    if (c.mode)
      WriteGzipFile(path, content, c.mode);
    else
      harness::WriteFile(path, content);
    lumivex::XmlFile file = ReadXmlFile(path, XML_PARSE_NOBLANKS);
    ASSERT_EQ(file.state, XmlFileState::kRead);
    EXPECT_EQ(xmlGetDocCompressMode(file.doc.get()) > 0, c.mode != nullptr);
    xmlSetProp(xmlDocGetRootElement(file.doc.get()), X("system"), X("lprng"));
    ASSERT_TRUE(SaveXmlFile(path, file.doc.get()));

    const std::string saved = harness::ReadFile(path);
    EXPECT_EQ(saved.substr(0, 2) == "\x1f\x8b", c.mode != nullptr);
    file = ReadXmlFile(path, XML_PARSE_NOBLANKS);
    ASSERT_EQ(file.state, XmlFileState::kRead);
    xmlChar* system = xmlGetProp(xmlDocGetRootElement(file.doc.get()), X("system"));
    EXPECT_STREQ(reinterpret_cast<const char*>(system), "lprng");
    xmlFree(system);
    EXPECT_EQ(xmlGetDocCompressMode(file.doc.get()) > 0, c.mode != nullptr);
  }
}

}  // namespace

// The printconf database edits, on a small database as the printconf tool
// writes it (plain and gzip), read back with zcat and xmllint.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "printsys/print_system.h"
#include "printsys/printconf/printconf.h"
#include "printsys/test_driver.h"
#include "printsys/test_host.h"
#include "runtime/xml_file.h"

namespace lumivex {
namespace {

using testing_driver::TestDriver;
using testing_driver::TestHost;

// printconf's layout, with content of its own that the edits carry along.
constexpr const char* kDatabase =
    "<?xml version=\"1.0\"?>\n"
    "<printconf_db>\n"
    "  <datatree>\n"
    "    <printconf>\n"
    "      <!-- written by printconf -->\n"
    "      <print_queues>\n"
    "        <lp>\n"
    "          <queue_description TYPE=\"STRING\" VALUE=\"Office\"/>\n"
    "          <alias_list ANONYMOUS=\"TRUE\" TYPE=\"LIST\">\n"
    "            <alias TYPE=\"STRING\" VALUE=\"office\"/>\n"
    "            <alias TYPE=\"STRING\" VALUE=\"main\"/>\n"
    "          </alias_list>\n"
    "        </lp>\n"
    "        <text TYPE=\"STRING\" VALUE=\"a queue named text\"/>\n"
    "        <plain/>\n"
    "      </print_queues>\n"
    "    </printconf>\n"
    "  </datatree>\n"
    "</printconf_db>\n";

class RestartingDriver : public TestDriver {
 public:
  RestartingDriver() : TestDriver(kPrintSystemLprng, "LPRng") {}
  int restart_result = 0;
  int RestartServer() override {
    calls.push_back("RestartServer");
    return restart_result;
  }
};

class PrintconfDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    dir_ = harness::ScratchDir("printconf");
    path_ = dir_ + "/printconf.xml";
    harness::WriteFile(path_, kDatabase);
    driver_.AddTestQueues("lp,text,plain,other,comment");
    InstallPrintSystemForTesting(kPrintSystemLprng, &driver_);
    SelectPrintSystem(kPrintSystemLprng);
    PrintconfSetPath("printconf-db", path_.c_str());
  }
  void TearDown() override {
    PrintconfFreePaths();
    ReleasePrintSystem();
    InstallPrintSystemForTesting(kPrintSystemLprng, nullptr);
  }
  Queue* Q(const char* name) { return driver_.QueueNamed(name); }
  // The saved database as text, through zcat (which also passes plain files).
  std::string Saved() {
    harness::RunResult r = harness::Run({.argv = {"zcat", "-f", path_}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  std::string XPath(const std::string& expression) {
    harness::RunResult r = harness::Run({.argv = {"xmllint", "--xpath", expression, path_}});
    if (r.exit_code != 0) return "(none: " + r.err + ")";
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  bool Gzipped() {
    std::string head = harness::ReadFile(path_).substr(0, 2);
    return head == "\x1f\x8b";
  }

  std::string dir_, path_;
  RestartingDriver driver_;
  TestHost host_;
};

TEST_F(PrintconfDatabaseTest, LookupsSeeOnlyQueueElements) {
  XmlFile file = ReadXmlFile(path_, 0);
  ASSERT_EQ(file.state, XmlFileState::kRead);
  xmlDocPtr doc = file.doc.get();
  EXPECT_EQ(PrintconfCountQueues(doc), 3);  // the comment and blanks are no queues
  ASSERT_NE(PrintconfFindQueue("lp", doc), nullptr);
  // A queue named like a node kind finds its element, not a text node.
  xmlNodePtr text = PrintconfFindQueue("text", doc);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->type, XML_ELEMENT_NODE);
  EXPECT_EQ(PrintconfFindQueue("comment", doc), nullptr);
  EXPECT_EQ(PrintconfFindQueue("other", doc), nullptr);
  EXPECT_EQ(PrintconfFindQueue("lp", nullptr), nullptr);
  EXPECT_EQ(PrintconfCountQueues(nullptr), 0);
}

TEST_F(PrintconfDatabaseTest, DefaultQueueIsSetOnceAndSavedCompressed) {
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("plain")), 1);
  EXPECT_TRUE(Gzipped());
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("lp")), 1);
  EXPECT_EQ(XPath("count(//printconf/default_queue)"), "1");
  EXPECT_EQ(XPath("string(//printconf/default_queue/@VALUE)"), "lp");
  EXPECT_EQ(XPath("string(//printconf/default_queue/@TYPE)"), "STRING");
  // What the edit did not touch is still there.
  EXPECT_NE(Saved().find("<!-- written by printconf -->"), std::string::npos);
  EXPECT_EQ(XPath("string(//lp/queue_description/@VALUE)"), "Office");
  EXPECT_EQ(driver_.calls, (std::vector<std::string>{"RestartServer", "RestartServer"}));

  // The edit stands even when the restart fails; the result says so.
  driver_.restart_result = 1;
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("plain")), 0);
  EXPECT_EQ(XPath("string(//printconf/default_queue/@VALUE)"), "plain");
}

TEST_F(PrintconfDatabaseTest, DefaultQueueRefusals) {
  harness::MessageCapture capture;
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("other")), 0);
  host_.AddPrinter("lp", Q("lp"));
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("lp")), 0);
  EXPECT_EQ(
      capture.messages(),
      (std::vector<std::string>{
          "Queue 'other' is not managed by printconf.\nImpossible to change the system "
          "default.",
          "Some queues are managed by printconf.\nImpossible to change the system default."}));
  EXPECT_TRUE(driver_.calls.empty());
  EXPECT_EQ(harness::ReadFile(path_), kDatabase);

  // A configured printer's queue, and printconf manages no queue at all.
  harness::WriteFile(path_,
                     "<db><datatree><printconf><print_queues>\n  <!-- none -->\n"
                     "</print_queues></printconf></datatree></db>\n");
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("lp")), 2);
}

TEST_F(PrintconfDatabaseTest, AliasesAddRemoveRename) {
  EXPECT_EQ(PrintconfAddAlias(Q("plain"), "plain2", 0), 1);
  EXPECT_EQ(XPath("string(//plain/alias_list/@ANONYMOUS)"), "TRUE");
  EXPECT_EQ(XPath("string(//plain/alias_list/@TYPE)"), "LIST");
  EXPECT_EQ(XPath("string(//plain/alias_list/alias[1]/@VALUE)"), "plain2");

  EXPECT_EQ(PrintconfRemoveAlias(Q("lp"), "office"), 1);
  EXPECT_EQ(XPath("count(//lp/alias_list/alias)"), "1");
  EXPECT_EQ(PrintconfRemoveAlias(Q("lp"), "office"), 0);   // gone already
  EXPECT_EQ(PrintconfRemoveAlias(Q("other"), "main"), 0);  // not managed

  EXPECT_EQ(PrintconfRenameAlias(Q("lp"), "main", "central"), 1);
  EXPECT_EQ(XPath("string(//lp/alias_list/alias/@VALUE)"), "central");
  EXPECT_EQ(PrintconfRenameAlias(Q("lp"), "missing", "x"), 0);
  // Renaming by the queue's own name renames the element, alias list or not.
  EXPECT_EQ(PrintconfRenameAlias(Q("text"), "text", "words"), 1);
  EXPECT_EQ(XPath("string(//print_queues/words/@VALUE)"), "a queue named text");
  EXPECT_EQ(driver_.calls, (std::vector<std::string>{"RestartServer", "RestartServer"}));
}

TEST_F(PrintconfDatabaseTest, AddAliasWithRenameSwapsTheNames) {
  EXPECT_EQ(PrintconfAddAlias(Q("lp"), "lp-new", 1), 1);
  EXPECT_EQ(XPath("count(//print_queues/lp)"), "0");
  EXPECT_EQ(XPath("string(//print_queues/lp-new/alias_list/alias[last()]/@VALUE)"), "lp");
  EXPECT_EQ(XPath("string(//print_queues/lp-new/queue_description/@VALUE)"), "Office");
}

// Element names come from queue and alias names: one that XML cannot hold as
// a name is refused, and the database still reads.
TEST_F(PrintconfDatabaseTest, NamesXmlCannotHoldAreRefused) {
  for (const char* name : {"two words", "1st", "a<b", "lp\"", "", "caf\xe9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PrintconfAddAlias(Q("lp"), name, 1), 0);
    EXPECT_EQ(PrintconfRenameAlias(Q("lp"), "lp", name), 0);
  }
  EXPECT_EQ(harness::ReadFile(path_), kDatabase);
  // As an alias's value a non-UTF-8 name cannot be stored either; the file
  // stays as it was.
  harness::MessageCapture capture;
  EXPECT_EQ(PrintconfAddAlias(Q("lp"), "caf\xe9", 0), 0);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Unable to update printconf database."});
  EXPECT_EQ(harness::ReadFile(path_), kDatabase);
}

TEST_F(PrintconfDatabaseTest, RemoveQueueKeepsTheOthers) {
  PrintconfRemoveQueue(Q("lp"));
  EXPECT_EQ(XPath("count(//print_queues/lp)"), "0");
  EXPECT_EQ(XPath("count(//print_queues/plain)"), "1");
  EXPECT_TRUE(driver_.calls.empty());  // no restart
  const std::string before = harness::ReadFile(path_);
  PrintconfRemoveQueue(Q("other"));  // not there: nothing written
  EXPECT_EQ(harness::ReadFile(path_), before);
}

TEST_F(PrintconfDatabaseTest, GzipDatabaseIsReadAndStaysCompressed) {
  ASSERT_EQ(harness::Run({.argv = {"gzip", "-n", path_}}).exit_code, 0);
  path_ += ".gz";
  PrintconfSetPath("printconf-db", path_.c_str());
  EXPECT_EQ(PrintconfAddAlias(Q("plain"), "p2", 0), 1);
  EXPECT_TRUE(Gzipped());
  EXPECT_EQ(XPath("string(//plain/alias_list/alias/@VALUE)"), "p2");
}

// The database is printconf's own: an edit changes what it changes and
// keeps the rest of the layout byte for byte, however the file is laid out
// (all on one line, as a document without blanks is saved, or indented).
TEST_F(PrintconfDatabaseTest, EditsKeepTheLayoutOfTheFile) {
  const std::string queues =
      "<print_queues><lp><alias_list ANONYMOUS=\"TRUE\" TYPE=\"LIST\">"
      "<alias TYPE=\"STRING\" VALUE=\"office\"/></alias_list></lp><plain/></print_queues>";
  const std::string layouts[] = {
      "<?xml version=\"1.0\"?>\n<printconf_db><datatree><printconf>" + queues +
          "</printconf></datatree></printconf_db>\n",
      "<?xml version=\"1.0\"?>\n<printconf_db>\n\t<datatree><printconf>\n\t\t" + queues +
          "\n\t</printconf></datatree>\n</printconf_db>\n",
  };
  const struct {
    const char* edit;
    std::function<void()> run;
    std::string from, to;
  } edits[] = {
      {"rename an alias", [this] { PrintconfRenameAlias(Q("lp"), "office", "front"); },
       "VALUE=\"office\"", "VALUE=\"front\""},
      {"remove a queue", [this] { PrintconfRemoveQueue(Q("plain")); }, "<plain/>", ""},
  };
  for (const std::string& layout : layouts) {
    for (const auto& e : edits) {
      SCOPED_TRACE(e.edit + ("\n" + layout));
      harness::WriteFile(path_, layout);
      e.run();
      EXPECT_TRUE(Gzipped());
      std::string expected = layout;
      expected.replace(expected.find(e.from), e.from.size(), e.to);
      EXPECT_EQ(Saved(), expected);
    }
  }
}

TEST_F(PrintconfDatabaseTest, WithoutDatabaseNothingIsRead) {
  PrintconfFreePaths();
  EXPECT_EQ(PrintconfIsActive(), 0);
  ::chmod(path_.c_str(), 0);
  EXPECT_EQ(PrintconfSetDefaultQueue(Q("lp")), 0);
  EXPECT_EQ(PrintconfAddAlias(Q("lp"), "x", 0), 0);
  EXPECT_EQ(PrintconfRemoveAlias(Q("lp"), "office"), 0);
  EXPECT_EQ(PrintconfRenameAlias(Q("lp"), "lp", "x"), 0);
  PrintconfRemoveQueue(Q("lp"));
  EXPECT_TRUE(driver_.calls.empty());
}

TEST_F(PrintconfDatabaseTest, UnreadableDatabases) {
  harness::MessageCapture capture;
  for (const char* content : {"", "<not closed>", "\x1f\x8b garbage"}) {
    SCOPED_TRACE(content);
    harness::WriteFile(path_, content);
    EXPECT_EQ(PrintconfSetDefaultQueue(Q("lp")), 0);
    EXPECT_EQ(PrintconfAddAlias(Q("lp"), "x", 0), 0);
    EXPECT_EQ(PrintconfRemoveAlias(Q("lp"), "office"), 0);
    EXPECT_EQ(PrintconfRenameAlias(Q("lp"), "lp", "x"), 0);
    PrintconfRemoveQueue(Q("lp"));
    EXPECT_EQ(harness::ReadFile(path_), content);
  }
  // Only AddAlias says so through the message handler; the others use
  // standard error or stay silent.
  ASSERT_EQ(capture.messages().size(), 3u);
  EXPECT_EQ(capture.messages()[0], "Unable to parse " + path_ + "\n");
  // A FIFO in its place is never opened for reading.
  ::unlink(path_.c_str());
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  EXPECT_EQ(PrintconfAddAlias(Q("lp"), "x", 0), 0);
  EXPECT_TRUE(driver_.calls.empty());
}

}  // namespace
}  // namespace lumivex

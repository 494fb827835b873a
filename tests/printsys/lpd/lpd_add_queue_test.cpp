// Creating, renaming and deleting LPD queues, with the restart held back:
// the printcap entries each device URI makes under each driver, the spool
// directories, and what is refused before anything changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/message_capture.h"
#include "lpd_test_util.h"
#include "ppd/ppd.h"
#include "printsys/print_system_host.h"
#include "printsys/printconf/printconf.h"
#include "printsys/test_host.h"
#include "runtime/settings.h"

using namespace lumivex;

namespace {

// "name|alias:cap=value:num#value:flag" as the entry stands in the model.
std::string Describe(const PrintcapEntry* entry) {
  if (!entry) return "(none)";
  std::string out;
  for (const std::string& name : entry->names) out += (out.empty() ? "" : "|") + name;
  for (const PrintcapCapability& cap : entry->capabilities) {
    out += ":" + cap.name;
    if (cap.value) out += ((cap.flags & kPrintcapNumeric) ? "#" : "=") + *cap.value;
  }
  return out;
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class LpdAddQueue : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    // Everything the queues touch lies below a scratch directory.
    top_ = harness::ScratchDir("lpdadmin");
    spool_ = top_ + "/spool";
    install_ = top_ + "/suite";
    mkdir(spool_.c_str(), 0755);
    mkdir(install_.c_str(), 0755);
    mkdir((install_ + "/filters").c_str(), 0755);
    harness::WriteFile(install_ + "/filters/lumivex-escp", "#!/bin/sh\n", 0755);
    harness::WriteFile("/etc/printcap", Sub("lp:sd=@/lp:lp=/dev/null:\n"));
    LoadSettings(install_.c_str(), kSettingsSystemOnly);
    PrintcapSelectFile("/etc/printcap");
    d_ = SelectPrintSystem(GetParam());
    ASSERT_NE(d_, nullptr);
    Start();
  }
  // Reads the printcap afresh, with the restarts held back.
  void Start() {
    d_->Init();
    d_->SetOption("spooldir", spool_.c_str());
    d_->Open(0);
    d_->SetOption("hold-restart", "1");
  }
  void Restart() {
    d_->Close();
    Start();
  }
  void TearDown() override {
    ReleasePrintSystem();
    FreeSettings();
  }
  bool lprng() const { return GetParam() == kPrintSystemLprng; }
  // "@" stands for the spool root, "~" for the scratch directory.
  std::string Sub(std::string text) const {
    std::string out;
    for (char c : text) out += c == '@' ? spool_ : c == '~' ? top_ : std::string(1, c);
    return out;
  }
  std::string S(const char* name) const { return spool_ + "/" + name; }
  LpdQueue* Add(const char* name, const char* uri, const char* pdl = "PCL 5e", int raw = 0,
                int separate = 0) {
    return static_cast<LpdQueue*>(
        d_->AddQueue(name, "desc", uri, "loc", nullptr, pdl, raw, separate));
  }
  std::string Entry(const char* name) {
    LpdQueue* q = lpd_test::Q(*d_, name);
    return q ? Describe(q->entry) : "(no queue)";
  }

  testing_driver::TestHost host_;
  PrintSystem* d_ = nullptr;
  std::string top_, spool_, install_;
};

TEST_P(LpdAddQueue, EntriesByDeviceUri) {
  const std::string f = install_ + "/filters/";
  const std::string pcl = "if=" + f + "lumivex-pcl";
  // What every entry starts with.
  const std::string head = (lprng() ? ":sh:ml#0:mx#0:sd=" : ":sh:mx#0:sd=") + spool_ + "/";
  auto af = [&](const std::string& name) { return lprng() ? "" : ":af=-P" + name; };
  struct Case {
    const char* name;
    const char* uri;
    int raw, separate;
    std::string lprng_tail, bsd_tail;  // after the head and "af"
    int remote;
  } cases[] = {
      {"sock", "socket://printer:9100", 0, 0, ":" + pcl + ":lp=|" + f + "socketprint",
       ":" + pcl + ":lp=/dev/null", 1},
      {"sockraw", "socket://printer:9100", 1, 0, ":lp=|" + f + "socketprint",
       ":if=" + f + "socketprint:lp=/dev/null", 1},
      {"sock_sep", "socket://printer:9100", 0, 1, ":" + pcl + ":lp=/dev/null",
       ":" + pcl + ":lp=/dev/null", 1},
      {"ipp", "ipp://server/printers/x", 1, 1, ":if=" + f + "ippprint:lp=/dev/null",
       ":if=" + f + "ippprint:lp=/dev/null", 1},
      {"web", "http://server:631/printers/x", 0, 0, ":" + pcl + ":lp=|" + f + "ippprint",
       ":" + pcl + ":lp=/dev/null", 1},
      {"remote", "lpd://host/queue", 0, 0, ":" + pcl + ":lp=|" + f + "lpdprint",
       ":" + pcl + ":lp=/dev/null", 1},
      {"rawlpd", "lpd://h/q", 1, 0, ":rm=h:rp=q:force_localhost@", ":rm=h:rp=q", 1},
      {"rawlpd515", "lpd://h:515/a/q", 1, 0, ":rm=h:rp=q:force_localhost@", ":rm=h:rp=q", 1},
      {"serial", "serial:/dev/ttyUSB0?baud=9600", 0, 0, ":" + pcl + ":lp=|" + f + "serialprint",
       ":" + pcl + ":lp=/dev/null", 0},
      {"serialraw", "serial:/dev/ttyUSB0", 1, 0, ":lp=|" + f + "serialprint",
       ":if=" + f + "serialprint:lp=/dev/null", 0},
      {"usb", "usb:/dev/usb/lp0", 1, 0, ":lp=/dev/usb/lp0", ":lp=/dev/usb/lp0", 0},
      {"par", "parallel:/dev/lp0", 0, 0, ":" + pcl + ":lp=/dev/lp0", ":" + pcl + ":lp=/dev/lp0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LpdQueue* q = Add(c.name, c.uri, "PCL 5e", c.raw, c.separate);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Describe(q->entry),
              c.name + head + c.name + af(c.name) + (lprng() ? c.lprng_tail : c.bsd_tail));
    EXPECT_EQ(q->remote, c.remote);
    EXPECT_EQ(Mode(S(c.name)), lprng() ? 0700u : 0770u);
    EXPECT_EQ(lpd_test::Q(*d_, c.name), q);
  }
  // All of them in the file, read back by a fresh start.
  Restart();
  for (const Case& c : cases) EXPECT_NE(lpd_test::Q(*d_, c.name), nullptr) << c.name;
  // PostScript and no language take the PostScript filter; another language
  // its own filter when the suite has it.
  EXPECT_NE(Describe(Add("ps", "socket://p", "PS")->entry).find("if=" + f + "lumivex-ps:"),
            std::string::npos);
  EXPECT_NE(Describe(Add("none", "socket://p", nullptr)->entry).find("if=" + f + "lumivex-ps:"),
            std::string::npos);
  EXPECT_NE(Describe(Add("escp", "socket://p", "escp")->entry).find("if=" + f + "lumivex-escp:"),
            std::string::npos);
}

TEST_P(LpdAddQueue, FileDeviceIsMadeForTheSpooler) {
  LpdQueue* q = Add("tofile", Sub("file:~/out.prn").c_str(), nullptr, 1);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(Mode(Sub("~/out.prn")), 0600u);
  EXPECT_EQ(q->remote, 0);
  // A link in its place is not followed.
  symlink(Sub("~/target").c_str(), Sub("~/link.prn").c_str());
  ASSERT_NE(Add("tolink", Sub("file:~/link.prn").c_str(), nullptr, 1), nullptr);
  EXPECT_NE(access(Sub("~/target").c_str(), F_OK), 0);
}

// Refused before anything changes: no entry, no directory, no file written.
TEST_P(LpdAddQueue, RefusalsChangeNothing) {
  harness::MessageCapture capture;
  const std::string before = harness::ReadFile("/etc/printcap");
  struct Case {
    const char* name;
    const char* uri;
    const char* pdl;
    int raw;
    const char* message;
  } cases[] = {
      {"../etc", "socket://p", "PS", 0, "Invalid queue name: '../etc'."},
      {"a/b", "socket://p", "PS", 0, "Invalid queue name: 'a/b'."},
      {"..", "socket://p", "PS", 0, "Invalid queue name: '..'."},
      {"-x", "socket://p", "PS", 0, "Invalid queue name: '-x'."},
      {"a:b", "socket://p", "PS", 0, "Invalid queue name: 'a:b'."},
      {"a b", "socket://p", "PS", 0, "Invalid queue name: 'a b'."},
      {"", "socket://p", "PS", 0, "Invalid queue name: ''."},
      {"smb", "smb://server/share", "PS", 0,
       "SAMBA must be installed to enable SMB printing support."},
      {"odd", "socket://p", "klingon", 0, "Unsupported language: klingon"},
      {"odd2", "socket://p", "../../bin/sh", 0, "Unsupported language: ../../bin/sh"},
      {"gopher", "gopher://p", "PS", 0, "Unsupported device URI : gopher://p"},
      {"port", "lpd://h:6000/q", "PS", 1, "Unsupported device URI : lpd://h:6000/q"},
      {"noqueue", "lpd://h", "PS", 1, "Unsupported device URI : lpd://h"},
      {"noqueue2", "lpd://h/", "PS", 1, "Unsupported device URI : lpd://h/"},
      {"emptyfile", "file:", "PS", 1, "Unsupported device URI : file:"},
      // Device paths lpd would read otherwise than written.
      {"colon", "file:/tmp/a:b.prn", "PS", 1, "Unsupported device URI : file:/tmp/a:b.prn"},
      {"escape", "usb:/dev/usb\\lp0", "PS", 1, "Unsupported device URI : usb:/dev/usb\\lp0"},
      {"piped", "file:|/bin/sh -c x ://", "PS", 1,
       "Unsupported device URI : file:|/bin/sh -c x ://"},
      {"relative", "parallel:lp0", "PS", 1, "Unsupported device URI : parallel:lp0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Add(c.name, c.uri, c.pdl, c.raw), nullptr);
    ASSERT_FALSE(capture.messages().empty());
    EXPECT_EQ(capture.messages().back(), c.message);
    EXPECT_EQ(harness::ReadFile("/etc/printcap"), before);
  }
  EXPECT_EQ(d_->CountQueues(nullptr), 1);
  EXPECT_EQ(access(S("odd").c_str(), F_OK), -1);
  EXPECT_EQ(access(Sub("~/etc").c_str(), F_OK), -1);
  // With smbclient set, SMB is taken.
  host_.global_options["smbclient"] = "/usr/bin/smbclient";
  EXPECT_NE(Add("smb", "smb://server/share"), nullptr);
}

TEST_P(LpdAddQueue, DeleteRemovesOnlyItsOwnSpoolDirectoryAfterWriting) {
  ASSERT_NE(Add("gone", "socket://p"), nullptr);
  ASSERT_EQ(Mode(S("gone")), lprng() ? 0700u : 0770u);
  harness::WriteFile(S("gone") + "/cfA001", "job");
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "gone")), 1);
  EXPECT_EQ(lpd_test::Q(*d_, "gone"), nullptr);
  EXPECT_EQ(access(S("gone").c_str(), F_OK), -1);
  EXPECT_EQ(harness::ReadFile("/etc/printcap").find("gone"), std::string::npos);

  // An "sd" outside the spool root, or one another queue shares, stays.
  harness::WriteFile("/etc/printcap", Sub("lp:sd=@/lp:lp=/dev/null:\n"
                                          "evil:sd=/etc:lp=/dev/null:\n"
                                          "up:sd=@/../keep:lp=/dev/null:\n"
                                          "twin:sd=@/lp:lp=/dev/null:\n"));
  mkdir(S("lp").c_str(), 0700);
  mkdir(Sub("~/keep").c_str(), 0700);
  Restart();
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "evil")), 1);
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "up")), 1);
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "twin")), 1);
  EXPECT_EQ(access("/etc/printcap", F_OK), 0);
  EXPECT_EQ(access(Sub("~/keep").c_str(), F_OK), 0);
  EXPECT_EQ(access(S("lp").c_str(), F_OK), 0);
  EXPECT_EQ(d_->CountQueues(nullptr), 1);
}

// When the printcap cannot be written the spool directory stays: the
// spooler still names it.
TEST_P(LpdAddQueue, DeleteKeepsTheDirectoryWhenThePrintcapIsNotWritten) {
  mkdir(S("lp").c_str(), 0700);
  harness::WriteFile(S("lp") + "/VOLATILE", "");
  // A file the writer must refuse to replace: a directory in its place.
  unlink("/etc/printcap");
  mkdir("/etc/printcap", 0755);
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "lp")), 0);
  EXPECT_EQ(access(S("lp").c_str(), F_OK), 0);
}

TEST_P(LpdAddQueue, PrintconfQueuesKeepTheirSpoolDirectoryUnlessVolatile) {
  const std::string db = Sub("~/printconf.xml");
  harness::WriteFile(db,
                     "<db><datatree><printconf><print_queues><keep/><vol/></print_queues>"
                     "</printconf></datatree></db>\n");
  d_->SetOption("printconf-db", db.c_str());
  ASSERT_NE(Add("keep", "socket://p"), nullptr);
  ASSERT_NE(Add("vol", "socket://p"), nullptr);
  harness::WriteFile(S("vol") + "/VOLATILE", "");
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "keep")), 1);
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "vol")), 1);
  EXPECT_EQ(access(S("keep").c_str(), F_OK), 0);
  EXPECT_EQ(access(S("vol").c_str(), F_OK), -1);
  // Both are gone from printconf's database as well.
  const std::string saved = harness::Run({.argv = {"zcat", "-f", db}}).out;
  EXPECT_EQ(saved.find("<keep"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<vol"), std::string::npos) << saved;
}

TEST_P(LpdAddQueue, AliasesAndRenames) {
  LpdQueue* q = Add("office", "socket://p");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(d_->AddAlias(q, "ground", 0), 1);
  EXPECT_EQ(d_->CountAliases(q), 2);
  EXPECT_STREQ(d_->GetAlias(q, 1), "ground");
  EXPECT_EQ(d_->GetAlias(q, 2), nullptr);
  EXPECT_EQ(d_->GetAlias(q, -1), nullptr);
  EXPECT_EQ(lpd_test::Q(*d_, "ground"), q);

  // A name in front becomes the queue's name; the spool directory follows.
  EXPECT_EQ(d_->AddAlias(q, "front", 1), 1);
  EXPECT_STREQ(d_->GetQueueName(q), "front");
  EXPECT_EQ(access(S("front").c_str(), F_OK), 0);
  EXPECT_EQ(access(S("office").c_str(), F_OK), -1);
  EXPECT_NE(Describe(q->entry).find(":sd=" + S("front")), std::string::npos);

  // Renaming the queue's name moves the directory; "sd" follows even when
  // the target is there already.
  EXPECT_EQ(d_->RenameAlias(q, "front", "renamed"), 1);
  EXPECT_STREQ(d_->GetQueueName(q), "renamed");
  EXPECT_EQ(Mode(S("renamed")), lprng() ? 0700u : 0770u);
  mkdir(S("again").c_str(), 0700);
  EXPECT_EQ(d_->RenameAlias(q, "renamed", "again"), 1);
  EXPECT_NE(Describe(q->entry).find(":sd=" + S("again")), std::string::npos);
  EXPECT_EQ(lpd_test::Q(*d_, "again"), q);
  EXPECT_EQ(lpd_test::Q(*d_, "renamed"), nullptr);

  // Another alias only changes that name.
  EXPECT_EQ(d_->RenameAlias(q, "ground", "floor"), 1);
  EXPECT_EQ(Describe(q->entry).rfind("again|office|floor:", 0), 0u) << Describe(q->entry);
  EXPECT_EQ(d_->RemoveAlias(q, "floor"), 1);
  EXPECT_EQ(d_->RemoveAlias(q, "floor"), 0);
  // Removing the queue's own name: the next name stands for it.
  EXPECT_EQ(d_->RemoveAlias(q, "again"), 1);
  EXPECT_STREQ(d_->GetQueueName(q), "office");

  // Names that are no path element or printcap name are refused.
  harness::MessageCapture capture;
  for (const char* bad : {"../x", "a/b", "-o", "a|b", "", ".."}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(d_->AddAlias(q, bad, 1), 0);
    EXPECT_EQ(d_->RenameAlias(q, "office", bad), 0);
  }
  EXPECT_STREQ(d_->GetQueueName(q), "office");
  EXPECT_EQ(access(Sub("~/x").c_str(), F_OK), -1);
}

// What stands at a queue's name in the spool root and is no real directory
// is never taken for its spool directory: a link there would lead "sd",
// chown and the removal out of the root.
TEST_P(LpdAddQueue, OnlyRealDirectoriesAreSpoolDirectories) {
  const std::string outside = Sub("~/outside");
  mkdir(outside.c_str(), 0755);
  harness::WriteFile(outside + "/keep", "x", 0600);
  struct Plant {
    const char* kind;
    std::function<int(const std::string&)> make;
  } plants[] = {
      {"link", [&](const std::string& at) { return symlink(outside.c_str(), at.c_str()); }},
      {"file", [](const std::string& at) { return creat(at.c_str(), 0600) >= 0 ? 0 : -1; }},
      {"fifo", [](const std::string& at) { return mkfifo(at.c_str(), 0600); }},
  };
  LpdQueue* q = Add("office", "socket://p");
  ASSERT_NE(q, nullptr);
  harness::MessageCapture capture;
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.kind);
    ASSERT_EQ(plant.make(S("taken")), 0);
    const std::string said = S("taken") + " exists and is not a directory.";
    EXPECT_EQ(Add("taken", "socket://p"), nullptr);
    EXPECT_EQ(capture.messages().back(), said);
    // A rename onto it keeps the directory where it is, and "sd" with it.
    EXPECT_EQ(d_->RenameAlias(q, "office", "taken"), 1);
    EXPECT_EQ(capture.messages().back(), said);
    EXPECT_NE(Describe(q->entry).find(":sd=" + S("office") + ":"), std::string::npos)
        << Describe(q->entry);
    EXPECT_EQ(Mode(S("office")), lprng() ? 0700u : 0770u);
    EXPECT_EQ(d_->RenameAlias(q, "taken", "office"), 1);
    EXPECT_EQ(d_->AddAlias(q, "taken", 1), 1);
    EXPECT_EQ(capture.messages().back(), said);
    EXPECT_NE(Describe(q->entry).find(":sd=" + S("office") + ":"), std::string::npos);
    EXPECT_EQ(d_->RemoveAlias(q, "taken"), 1);
    unlink(S("taken").c_str());
  }
  // Deleting a queue whose "sd" is a link there removes the link's target
  // neither.
  ASSERT_EQ(symlink(outside.c_str(), S("linked").c_str()), 0);
  harness::WriteFile("/etc/printcap", Sub("lp:sd=@/lp:lp=/dev/null:\nlinked:sd=@/linked:\n"));
  Restart();
  EXPECT_EQ(d_->DeleteQueue(lpd_test::Q(*d_, "linked")), 1);
  EXPECT_EQ(harness::ListDir(outside), std::vector<std::string>{"keep"});
  EXPECT_EQ(Mode(outside), 0755u);
}

// A name another queue answers to is never given to a second one: a second
// printcap entry of it would redefine or shadow the first.
TEST_P(LpdAddQueue, NamesInUseAreRefused) {
  LpdQueue* office = Add("office", "socket://p");
  LpdQueue* other = Add("other", "socket://p");
  ASSERT_NE(office, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(d_->AddAlias(office, "side", 0), 1);
  const std::string before = Entry("office") + "\n" + Entry("other") + "\n" + Entry("lp");
  harness::MessageCapture capture;
  EXPECT_EQ(Add("lp", "socket://p"), nullptr);
  EXPECT_EQ(Add("side", "socket://p"), nullptr);
  EXPECT_EQ(d_->AddAlias(other, "office", 0), 0);
  EXPECT_EQ(d_->AddAlias(other, "lp", 1), 0);
  EXPECT_EQ(d_->RenameAlias(other, "other", "side"), 0);
  std::vector<std::string> refused;
  for (const char* name : {"lp", "side", "office", "lp", "side"})
    refused.push_back(std::string("The queue name '") + name + "' is already in use.");
  EXPECT_EQ(capture.messages(), refused);
  EXPECT_EQ(Entry("office") + "\n" + Entry("other") + "\n" + Entry("lp"), before);
  EXPECT_EQ(lpd_test::Q(*d_, "side"), office);
  EXPECT_EQ(access(S("side").c_str(), F_OK), -1);
  // A queue may take a name it already has.
  EXPECT_EQ(d_->RenameAlias(office, "side", "side"), 1);
}

// BSD lpd hands "af" to the filters, which find the queue by it: it follows
// every change of the queue's name.
TEST_P(LpdAddQueue, AccountingNameFollowsTheQueueName) {
  LpdQueue* q = Add("office", "socket://p");
  ASSERT_NE(q, nullptr);
  auto af = [&] {
    PrintcapCapability* cap = PrintcapFindCapability(q->entry, "af");
    return cap && cap->value ? *cap->value : std::string("(none)");
  };
  auto expected = [&](const std::string& name) { return lprng() ? "(none)" : "-P" + name; };
  EXPECT_EQ(af(), expected("office"));
  EXPECT_EQ(d_->AddAlias(q, "front", 1), 1);
  EXPECT_EQ(af(), expected("front"));
  EXPECT_EQ(d_->RenameAlias(q, "front", "renamed"), 1);
  EXPECT_EQ(af(), expected("renamed"));
  EXPECT_EQ(d_->RenameAlias(q, "office", "side"), 1);  // not the queue's name
  EXPECT_EQ(af(), expected("renamed"));
  EXPECT_EQ(d_->RemoveAlias(q, "renamed"), 1);
  EXPECT_STREQ(d_->GetQueueName(q), "side");
  EXPECT_EQ(af(), expected("side"));
}

// A second entry of a name the spooler knows would be ignored by the next
// start (or take the old queue over): the name, or an alias, is refused.
TEST_P(LpdAddQueue, NameOfAnExistingQueueIsRefused) {
  LpdQueue* office = Add("office", "socket://p");
  ASSERT_NE(office, nullptr);
  ASSERT_EQ(d_->AddAlias(office, "floor", 0), 1);
  ASSERT_GT(PrintcapWriteAll(), 0);
  const std::string before = harness::ReadFile("/etc/printcap");
  for (const char* taken : {"lp", "office", "OFFICE", "floor"}) {
    SCOPED_TRACE(taken);
    harness::MessageCapture capture;
    EXPECT_EQ(Add(taken, "file:/dev/null"), nullptr);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"The queue name '" + std::string(taken) +
                                                           "' is already in use."});
  }
  // Nor may another queue take such a name as an alias.
  LpdQueue* lp = lpd_test::Q(*d_, "lp");
  ASSERT_NE(lp, nullptr);
  for (const char* taken : {"office", "floor"}) {
    SCOPED_TRACE(taken);
    harness::MessageCapture capture;
    EXPECT_EQ(d_->AddAlias(lp, taken, 0), 0);
    EXPECT_EQ(d_->RenameAlias(lp, "lp", taken), 0);
    EXPECT_EQ(capture.messages().size(), 2u);
  }
  // A queue's own names stay its own.
  EXPECT_EQ(d_->RenameAlias(office, "floor", "FLOOR"), 1);
  ASSERT_GT(PrintcapWriteAll(), 0);
  Restart();
  EXPECT_EQ(Entry("lp"), "lp:sd=" + S("lp") + ":lp=/dev/null");
  EXPECT_EQ(Entry("floor").rfind("office|FLOOR:", 0), 0u) << Entry("floor");
}

// A queue whose entry the printcap cannot hold is not made: neither its
// spool directory nor its output file stays behind.
TEST_P(LpdAddQueue, UnwritableEntryLeavesNothingBehind) {
  const std::string before = harness::ReadFile("/etc/printcap");
  const std::string device = Sub("~/a:b");
  EXPECT_EQ(Add("colon", ("file:" + device).c_str()), nullptr);
  EXPECT_EQ(harness::ReadFile("/etc/printcap"), before);
  EXPECT_EQ(access(S("colon").c_str(), F_OK), -1);
  EXPECT_EQ(access(device.c_str(), F_OK), -1);
  // An output file that was there already stays.
  harness::WriteFile(device, "kept");
  EXPECT_EQ(Add("colon", ("file:" + device).c_str()), nullptr);
  EXPECT_EQ(harness::ReadFile(device), "kept");
}

TEST_P(LpdAddQueue, PrintconfKeepsTheAliasesOfItsQueues) {
  ASSERT_NE(Add("pq", "socket://p"), nullptr);
  const std::string db = Sub("~/printconf.xml");
  harness::WriteFile(db,
                     "<db><datatree><printconf><print_queues><pq/></print_queues>"
                     "</printconf></datatree></db>\n");
  d_->SetOption("printconf-db", db.c_str());
  LpdQueue* q = lpd_test::Q(*d_, "pq");
  EXPECT_EQ(d_->AddAlias(q, "pq2", 0), 1);
  EXPECT_EQ(d_->CountAliases(q), 1);  // the printcap entry is left alone
  const std::string saved = harness::Run({.argv = {"zcat", "-f", db}}).out;
  EXPECT_NE(saved.find("VALUE=\"pq2\""), std::string::npos) << saved;
  EXPECT_EQ(d_->RemoveAlias(q, "pq2"), 1);
  // A configured printer's queue keeps its aliases in the printcap.
  host_.AddPrinter("pq", q);
  EXPECT_EQ(d_->AddAlias(q, "pq3", 0), 1);
  EXPECT_EQ(d_->CountAliases(q), 2);
}

// No lpd to restart here: the queue is made and deleted all the same, and
// the administrator is told that lpd has not taken the change.
TEST_P(LpdAddQueue, FailedRestartIsReported) {
  d_->SetOption("hold-restart", "0");
  d_->SetOption("lpc", Sub("~/no-lpc").c_str());
  harness::MessageCapture capture;
  const std::string said = "The printcap file was written, but the LPD daemon was not restarted.";
  Queue* q = Add("late", "socket://p");
  ASSERT_NE(q, nullptr);
  ASSERT_FALSE(capture.messages().empty());
  EXPECT_EQ(capture.messages().back(), said);
  EXPECT_EQ(d_->DeleteQueue(q), 1);
  EXPECT_EQ(capture.messages().back(), said);
}

// Printers of the configuration, each with a PPD of its own.
class PrintersHost : public testing_driver::TestHost {
 public:
  struct Bound {
    std::string queue;
    PpdFilePtr ppd;
  };
  std::vector<Bound> bound;
  int PrinterCount() override { return static_cast<int>(bound.size()); }
  void ForEachBoundPrinter(const std::function<void(const HostPrinter&)>& visit) override {
    for (Bound& b : bound)
      visit({.queue = CurrentPrintSystem()->FindQueue(b.queue.c_str()),
             .ppd = b.ppd.get(),
             .ppd_path = nullptr,
             .queue_name = b.queue.c_str()});
  }
};

TEST_P(LpdAddQueue, RewriteFiltersFollowsThePpds) {
  harness::WriteFile("/etc/printcap",
                     Sub("old:sd=@/old:if=/usr/lib/x/pjlhdr:lp=|/usr/lib/x/pclprint:\n"
                         "net:sd=@/net:if=/x/lumivex-ps:lp=|/x/socketprint:\n"
                         "dev:sd=@/dev:lp=/dev/lp0:\n"
                         "whole:sd=@/whole:lp=|/x/socketprint:\n"
                         "free:sd=@/free:if=/x/pjlhdr:\n"
                         "file:sd=@/file:if=/x/lumivex-ps:lp=~/out.prn:\n"));
  Restart();
  PrintersHost host;
  auto ppd = [&](const char* body) {
    const std::string path = Sub("~/p.ppd");
    harness::WriteFile(path, std::string("*PPD-Adobe: \"4.3\"\n") + body);
    return PpdOpenFile(path.c_str());
  };
  host.bound.push_back({"old", ppd("*LumivexLanguage: \"PS\"\n")});
  host.bound.push_back({"net", ppd("*LumivexNoSeparateJobs: False\n")});
  host.bound.push_back({"dev", ppd("*LumivexNoSeparateJobs: False\n")});
  host.bound.push_back({"whole", ppd("*LumivexNoSeparateJobs: True\n")});
  // A file: queue's output file is where its jobs go, whatever the PPD says.
  host.bound.push_back({"file", ppd("*LumivexNoSeparateJobs: False\n")});
  for (const auto& b : host.bound) ASSERT_NE(b.ppd, nullptr);
  EXPECT_EQ(d_->RewriteFilters(), 1);
  const std::string ps = install_ + "/filters/lumivex-ps";
  EXPECT_EQ(Entry("old"), "old:sd=" + S("old") + ":if=" + ps + ":lp=|" + ps);
  EXPECT_EQ(Entry("net"), "net:sd=" + S("net") + ":if=/x/lumivex-ps:lp=/dev/null");
  EXPECT_EQ(Entry("dev"), "dev:sd=" + S("dev") + ":lp=/dev/lp0");
  EXPECT_EQ(Entry("whole"), "whole:sd=" + S("whole") + ":lp=|/x/socketprint");
  EXPECT_EQ(Entry("file"), "file:sd=" + S("file") + ":if=/x/lumivex-ps:lp=" + Sub("~/out.prn"));
  // No printer uses it: untouched.
  EXPECT_EQ(Entry("free"), "free:sd=" + S("free") + ":if=/x/pjlhdr");
  // Written: a fresh start reads the same.
  Restart();
  EXPECT_EQ(Entry("old"), "old:sd=" + S("old") + ":if=" + ps + ":lp=|" + ps);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdAddQueue, ::testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const auto& info) {
                           return info.param == kPrintSystemLprng ? "Lprng" : "Bsd";
                         });

}  // namespace

// Printers made, copied, renamed, deleted and imported through the core on
// the real LPRng and BSD lpd: the saved configuration, the printcap entry,
// what lpc and lpq say and where a real lpr job goes all agree.
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "config/config_documents.h"
#include "config/config_fixture.h"
#include "config/core.h"
#include "config/printer.h"
#include "config/printer_lifecycle.h"
#include "harness/lpd_rig.h"
#include "ppd/marking_fixture.h"
#include "printsys/lpd/lpd_test_util.h"
#include "printsys/print_system.h"

using namespace lumivex;
using harness::LpdKind;

namespace {

const char kInstall[] = "/var/spool/suite";
const char kSpool[] = "/var/spool/lpd";

class LpdLifecyclePeer : public lpd_test::LpdKindTest {
 protected:
  // The core started on an empty configuration in the suite's install
  // directory, with a PPD and a PostScript filter that passes jobs on.
  PrintSystem* StartCore() {
    const std::string install = kInstall;
    mkdir(install.c_str(), 0755);
    mkdir((install + "/filters").c_str(), 0755);
    mkdir((install + "/ppd").c_str(), 0755);
    mkdir((install + "/ppd/C").c_str(), 0755);
    harness::WriteFile(install + "/filters/lumivex-ps", "#!/bin/sh\ncat\n", 0755);
    harness::WriteFile(install + "/ppd/C/a.ppd", marking_test::kMarkingPpd);
    harness::WriteFile("/etc/tessarin.conf",
                       "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"" +
                           install + "\"/></tessarin>\n");
    harness::WriteFile(ConfigPath(), std::string("<?xml version=\"1.0\"?>\n<lumivex system=\"") +
                                         (lprng() ? "lprng" : "bsd") + "\"/>\n");
    if (!StartConfiguration(ConfigPath().c_str(), nullptr, 0, 0, 0, 0)) return nullptr;
    PrintSystem* d = CurrentPrintSystem();
    // Debian's LPRng runs as daemon: spool directories must be that user's.
    if (d && lprng()) d->SetOption("lpuser", "daemon");
    return d;
  }
  // Where the core saves the configuration it started on.
  static std::string ConfigPath() { return std::string(kInstall) + "/tessarinprinter.cfg"; }
  static std::string Saved() {
    SaveConfig();
    return harness::ReadFile(ConfigPath());
  }
  // The printcap entry of a queue on one line, names and capabilities
  // joined by ":" as the file holds them; "" when there is none.
  static std::string Entry(const std::string& name) {
    std::string text = harness::ReadFile("/etc/printcap");
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
        i += 1;
        while (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) ++i;
        continue;
      }
      joined += text[i];
    }
    size_t start = 0;
    while (start < joined.size()) {
      size_t end = joined.find('\n', start);
      if (end == std::string::npos) end = joined.size();
      std::string line = joined.substr(start, end - start);
      if (line.starts_with(name + ":") || line.starts_with(name + "|")) {
        while (line.find("::") != std::string::npos) line.erase(line.find("::"), 1);
        while (!line.empty() && line.back() == ':') line.pop_back();
        return line;
      }
      start = end + 1;
    }
    return "";
  }
  // The entry as written for a file printer with the PostScript filter.
  std::string FileEntry(const std::string& names, const std::string& queue,
                        const std::string& device) const {
    std::string head = names + (lprng() ? ":sh:ml#0:mx#0:sd=" : ":sh:mx#0:sd=") + kSpool + "/" +
                       queue + (lprng() ? "" : ":af=-P" + queue);
    return head + ":if=" + kInstall + "/filters/lumivex-ps:lp=" + device;
  }
  // Whether lpd serves a queue of that name, asked through lpq and lpc.
  bool Served(const std::string& queue) {
    harness::RunResult q = harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(kind_, queue)});
    harness::RunResult c =
        harness::LpdTool({"/usr/sbin/lpc", lprng() ? "client" : "status", queue});
    last_ = q.out + q.err + "|" + c.out + c.err;
    auto refused = [](const std::string& out) {
      for (const char* word :
           {"unknown", "not in printcap", "doesn't exist", "does not exist", "not found"})
        if (out.find(word) != std::string::npos) return true;
      return false;
    };
    const bool lpq = q.exit_code == 0 && !refused(q.out + q.err);
    // LPRng's "lpc client" prints the entry as parsed after its defaults
    // (whose values hold words of refusal), BSD's "lpc status" starts with
    // the queue's name.
    const bool lpc =
        c.exit_code == 0 && (lprng() ? c.out.find("\n" + queue + "\n") != std::string::npos &&
                                           c.out.find(" :sd=" + std::string(kSpool) + "/" + queue +
                                                      "\n") != std::string::npos
                                     : c.out.starts_with(queue + ":") && !refused(c.out + c.err));
    lpc_ = c.out;
    EXPECT_EQ(lpq, lpc) << "lpq and lpc disagree on " << queue << ": " << last_;
    return lpq && lpc;
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 100; i++) {
      if (done()) return true;
      usleep(100000);
    }
    return false;
  }
  static bool Printed(const std::string& file, const std::string& data) {
    return WaitFor([&] { return harness::ReadFile(file).find(data) != std::string::npos; });
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  std::string last_;
  std::string lpc_;  // what lpc said last
};

TEST_P(LpdLifecyclePeer, CreateCopyRenameDelete) {
  RunWorld([&] {
    PrintSystem* d = StartCore();
    EXPECT_NE(d, nullptr);
    if (!d) return 1;

    // Created: the element saved, the entry written, lpd serving it.
    Printer* office =
        CreatePrinter("office", "desc", "file:/var/spool/office.prn", "room", "a.ppd", "PS", 0);
    EXPECT_NE(office, nullptr);
    if (!office) return 1;
    EXPECT_NE(Saved().find("<printer ppd=\"ppd/C/a.ppd\" queue=\"office\""), std::string::npos)
        << Saved();
    EXPECT_EQ(Entry("office"), FileEntry("office", "office", "/var/spool/office.prn"));
    EXPECT_TRUE(Served("office")) << last_;
    if (lprng()) {
      EXPECT_NE(lpc_.find(" :lp=/var/spool/office.prn\n"), std::string::npos) << lpc_;
    }
    EXPECT_TRUE(Exists(std::string(kSpool) + "/office"));
    EXPECT_TRUE(harness::LpdSubmit(kind_, "office", "first job\n"));
    EXPECT_TRUE(Printed("/var/spool/office.prn", "first job\n"));

    // Copied: a second entry with the same device, its own spool directory.
    Printer* copy = CopyPrinter(office, "copy");
    EXPECT_NE(copy, nullptr);
    if (!copy) return 1;
    EXPECT_EQ(copy->queue_name, "copy");
    const std::string saved = Saved();
    EXPECT_NE(saved.find("queue=\"office\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("<printer ppd=\"ppd/C/a.ppd\" queue=\"copy\""), std::string::npos)
        << saved;
    EXPECT_EQ(Entry("copy"), FileEntry("copy", "copy", "/var/spool/office.prn"));
    EXPECT_TRUE(Served("copy")) << last_;
    EXPECT_TRUE(harness::LpdSubmit(kind_, "copy", "copied job\n"));
    EXPECT_TRUE(Printed("/var/spool/office.prn", "copied job\n"));

    // A name lpd already serves is refused: nothing changes.
    const std::string printcap = harness::ReadFile("/etc/printcap");
    EXPECT_EQ(CopyPrinter(office, "lp"), nullptr);
    EXPECT_EQ(CreatePrinter("copy", "", "file:/var/spool/other.prn", "", "a.ppd", "PS", 0),
              nullptr);
    EXPECT_EQ(RenamePrinter(office, "copy"), 0);
    // A device that lpd would run as a command is refused too.
    EXPECT_EQ(
        CreatePrinter("piped", "", "file:|/bin/touch /var/spool/ran ://", "", "a.ppd", "PS", 0),
        nullptr);
    EXPECT_EQ(harness::ReadFile("/etc/printcap"), printcap);
    EXPECT_EQ(office->queue_name, "office");
    EXPECT_TRUE(Served("lp")) << last_;
    EXPECT_FALSE(Served("piped")) << last_;

    // Renamed: the configuration, the entry and its spool directory follow;
    // lpd answers to the new name once the driver commits.
    EXPECT_EQ(RenamePrinter(copy, "renamed"), 1);
    EXPECT_EQ(d->Commit(), 1);
    EXPECT_NE(Saved().find("queue=\"renamed\""), std::string::npos) << Saved();
    EXPECT_EQ(Saved().find("queue=\"copy\""), std::string::npos) << Saved();
    EXPECT_EQ(Entry("renamed"), FileEntry("renamed", "renamed", "/var/spool/office.prn"));
    EXPECT_EQ(Entry("copy"), "");
    EXPECT_TRUE(Served("renamed")) << last_;
    EXPECT_FALSE(Served("copy")) << last_;
    EXPECT_TRUE(Exists(std::string(kSpool) + "/renamed"));
    EXPECT_FALSE(Exists(std::string(kSpool) + "/copy"));
    EXPECT_TRUE(harness::LpdSubmit(kind_, "renamed", "renamed job\n"));
    EXPECT_TRUE(Printed("/var/spool/office.prn", "renamed job\n"));

    // Deleted: gone from the configuration, the printcap, lpd and the
    // spool root; the other printer stays served.
    EXPECT_EQ(DeletePrinter(copy), 1);
    EXPECT_EQ(Saved().find("queue=\"renamed\""), std::string::npos) << Saved();
    EXPECT_EQ(Entry("renamed"), "");
    EXPECT_FALSE(Served("renamed")) << last_;
    EXPECT_FALSE(Exists(std::string(kSpool) + "/renamed"));
    EXPECT_TRUE(Served("office")) << last_;
    EXPECT_TRUE(Served("lp")) << last_;
    return 0;
  });
}

// A printer element exported from one printer's queue makes the printer
// and its queue again after the queue was deleted.
TEST_P(LpdLifecyclePeer, ImportQueueMakesPrinterAndQueue) {
  RunWorld([&] {
    PrintSystem* d = StartCore();
    EXPECT_NE(d, nullptr);
    if (!d) return 1;
    Printer* held = CreatePrinter("held", "", "socket://127.0.0.1:9", "", "a.ppd", "PS", 0);
    EXPECT_NE(held, nullptr);
    if (!held) return 1;
    xmlNodePtr exported = xmlCopyNode(held->global_element, 1);
    EXPECT_EQ(DeletePrinter(held), 1);
    EXPECT_FALSE(Served("held")) << last_;

    Printer* imported = ImportQueue(exported);
    xmlFreeNode(exported);
    EXPECT_NE(imported, nullptr);
    if (!imported) return 1;
    EXPECT_EQ(imported->queue_name, "held");
    EXPECT_EQ(imported->queue, d->FindQueue("held"));
    EXPECT_NE(Saved().find("queue=\"held\""), std::string::npos) << Saved();
    EXPECT_TRUE(Served("held")) << last_;
    // The queue is stopped, so a real job stays in its spool directory.
    EXPECT_EQ(d->StopQueue(imported->queue), 1);
    EXPECT_TRUE(harness::LpdSubmit(kind_, "held", "kept\n"));
    EXPECT_TRUE(WaitFor([] {
      return harness::Run({.argv = {"ls", std::string(kSpool) + "/held"}}).out.find("df") !=
             std::string::npos;
    })) << harness::Run({.argv = {"ls", "-la", std::string(kSpool) + "/held"}}).out;
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdLifecyclePeer, ::testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         [](const auto& info) {
                           return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
                         });

}  // namespace

// Discovery of the maker's printers over fixture trees that stand in for
// /proc and /dev of a machine with parallel and USB printers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "discovery_fuzz_checks.h"
#include "harness/round_trip_replay.h"
#include "harness/sandbox.h"
#include "jobs/device_discovery.h"

namespace {

namespace fs = std::filesystem;
using lumivex::DiscoveryPaths;
using lumivex::ProbedDevice;

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    root_ = harness::ScratchDir("discovery");
    record_ = root_ + "/modprobe.record";
    paths_.root = root_;
    paths_.modprobe = root_ + "/modprobe";
    harness::WriteFile(paths_.modprobe,
                       "#!/bin/sh\necho \"$@\" >> " + record_ + "\necho noise >&2\n", 0755);
  }
  // A copy of a fixture tree as the root.
  void Tree(const char* name) {
    fs::copy(harness::SourcePath(std::string("tests/jobs/fixtures/discovery/") + name), root_,
             fs::copy_options::recursive);
  }
  void Add(const std::string& path, const std::string& content = "") {
    fs::create_directories(fs::path(root_ + path).parent_path());
    harness::WriteFile(root_ + path, content);
  }
  std::string root_, record_;
  DiscoveryPaths paths_;
};

TEST_F(DiscoveryTest, ParallelPortsOfTheMaker) {
  Tree("parallel");
  int count = -1;
  ProbedDevice* rows = lumivex::ProbeParallelPrinters(&count, paths_);
  EXPECT_EQ(harness::ReadFile(record_), "parport_probe\n");
  ASSERT_EQ(count, 2);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[0].device, "/dev/lp0");
  EXPECT_EQ(rows[0].model, "LX-5");
  EXPECT_EQ(rows[0].command_set, "PCL,PJL");
  // Port 1 is another maker's; port 2 is read from the sysctl path.
  EXPECT_EQ(rows[1].device, "/dev/lp2");
  EXPECT_EQ(rows[1].model, "LX-9");
  EXPECT_EQ(rows[1].command_set, "POSTSCRIPT");
}

TEST_F(DiscoveryTest, ParallelScanEndsAtTheFirstMissingPort) {
  int count = -1;
  EXPECT_EQ(lumivex::ProbeParallelPrinters(&count, paths_), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(harness::ReadFile(record_), "parport_probe\n");
  // A port without identification ends the scan too: port 1 is not read.
  Add("/dev/lp0");
  Add("/dev/lp1");
  Add("/proc/parport/1/autoprobe", "CLASS:PRINTER;\nMODEL:X;\nMANUFACTURER:Tessarin;\n");
  EXPECT_EQ(lumivex::ProbeParallelPrinters(&count, paths_), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(DiscoveryTest, AutoprobeFieldsAreCutToTheirSizes) {
  Add("/dev/lp0");
  Add("/proc/parport/0/autoprobe",
      "CLASS:PRINTER;\nMODEL:" + std::string(150, 'm') +
          "\nMANUFACTURER:TESSARIN;\nCOMMAND SET:" + std::string(120, 'c') + ";\n");
  Add("/dev/lp1");
  Add("/proc/parport/1/autoprobe", "CLASS:" + std::string(90, 'P') + "\n");
  int count = -1;
  ProbedDevice* rows = lumivex::ProbeParallelPrinters(&count, paths_);
  // The model word is read to 100 characters (so no MANUFACTURER follows it
  // at once): no row; then a shorter model and an overlong command set.
  EXPECT_EQ(rows, nullptr);
  Add("/proc/parport/0/autoprobe",
      "CLASS:PRINTER;\nMODEL:" + std::string(99, 'm') +
          "\nMANUFACTURER:TESSARIN;\nCOMMAND SET:" + std::string(120, 'c') + ";\n");
  rows = lumivex::ProbeParallelPrinters(&count, paths_);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows[0].model, std::string(99, 'm'));
  EXPECT_EQ(rows[0].command_set, std::string(79, 'c'));
}

TEST_F(DiscoveryTest, UsbPrinterNumberCountsThePrinterInterfacesBeforeIt) {
  Tree("usb");
  int count = -1;
  ProbedDevice* rows = lumivex::ProbeUSBPrinters(&count, paths_);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows[0].device, "/dev/usb/lp1");
  EXPECT_EQ(rows[0].model, "Model 5");
  EXPECT_EQ(rows[0].command_set, "");
  // The other device-file forms, as they exist.
  fs::remove(root_ + "/dev/usb/lp1");
  Add("/dev/usb/usblp1");
  EXPECT_EQ(lumivex::ProbeUSBPrinters(&count, paths_)[0].device, "/dev/usb/usblp1");
  fs::remove(root_ + "/dev/usb/usblp1");
  EXPECT_EQ(lumivex::ProbeUSBPrinters(&count, paths_)[0].device, "/dev/usblp1");
}

TEST_F(DiscoveryTest, UsbAfterParallelReplacesTheRows) {
  Tree("parallel");
  Tree("usb");
  int count = -1;
  ASSERT_NE(lumivex::ProbeParallelPrinters(&count, paths_), nullptr);
  ASSERT_EQ(count, 2);
  ProbedDevice* rows = lumivex::ProbeUSBPrinters(&count, paths_);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows[0].device, "/dev/usb/lp1");
  EXPECT_EQ(rows[0].command_set, "");
}

TEST_F(DiscoveryTest, MissingUsbList) {
  int count = -1;
  EXPECT_EQ(lumivex::ProbeUSBPrinters(&count, paths_), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(DiscoveryTest, ProductWithoutMakerLineMakesNoRow) {
  Add("/proc/bus/usb/devices",
      "S:  Product=Tessarin Model 7\n"
      "I:  If#= 0 Alt= 0 #EPs= 2 Cls=07(print) Sub=01 Prot=02 Driver=usblp\n"
      "S:  Manufacturer=Tessarin\n"  // no product line follows
      "S:  Manufacturer=Tessarin\n"
      "S:  Product=Tessarin\n"  // shorter than the maker's name and a blank
      "S:  Manufacturer=Acme\n"
      "S:  Product=Tessarin Model 9\n");  // its maker line is another's
  int count = -1;
  ProbedDevice* rows = lumivex::ProbeUSBPrinters(&count, paths_);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows[0].device, "/dev/usblp1");
  EXPECT_EQ(rows[0].model, "");
}

// A maker line whose device has no product line of the maker: the product
// of the next device, whoever made it, does not complete that row.
TEST_F(DiscoveryTest, ProductBelongsOnlyToItsOwnDevicesMaker) {
  const char* const lists[] = {
      "T:  Bus=01 Dev#=  2\n"
      "S:  Manufacturer=Tessarin\n"
      "I:  If#= 0 Alt= 0 #EPs= 2 Cls=07(print) Sub=01 Prot=02 Driver=usblp\n"
      "T:  Bus=01 Dev#=  3\n"
      "S:  Product=Tessarin Model 9\n",
      "S:  Manufacturer=Tessarin\n"
      "S:  Manufacturer=Acme\n"
      "S:  Product=Tessarin Model 9\n",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    Add("/proc/bus/usb/devices", list);
    int count = -1;
    EXPECT_EQ(lumivex::ProbeUSBPrinters(&count, paths_), nullptr);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(DiscoveryTest, UsbModelIsCutToItsField) {
  Add("/proc/bus/usb/devices",
      "S:  Manufacturer=tessarin inc\nS:  Product=TESSARIN " + std::string(150, 'x') + "\n");
  int count = -1;
  ProbedDevice* rows = lumivex::ProbeUSBPrinters(&count, paths_);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rows[0].model, std::string(99, 'x'));
}

TEST_F(DiscoveryTest, TwentyPrintersFillSixteenRows) {
  std::string list;
  for (int i = 0; i < 20; ++i) {
    Add("/dev/lp" + std::to_string(i));
    Add("/proc/parport/" + std::to_string(i) + "/autoprobe",
        "CLASS:PRINTER;\nMODEL:LX-" + std::to_string(i) + ";\nMANUFACTURER:TESSARIN;\n");
    list += "S:  Manufacturer=Tessarin\nS:  Product=Tessarin P" + std::to_string(i) +
            "\nI:  If#= 0 Alt= 0 #EPs= 2 Cls=07(print) Sub=01 Prot=02 Driver=usblp\n";
  }
  Add("/proc/bus/usb/devices", list);
  int count = -1;
  ProbedDevice* rows = lumivex::ProbeParallelPrinters(&count, paths_);
  ASSERT_EQ(count, 16);
  EXPECT_EQ(rows[15].device, "/dev/lp15");
  EXPECT_EQ(rows[15].model, "LX-15");
  rows = lumivex::ProbeUSBPrinters(&count, paths_);
  ASSERT_EQ(count, 16);
  EXPECT_EQ(rows[15].device, "/dev/usblp15");
  EXPECT_EQ(rows[15].model, "P15");
}

// The fuzzer's seeds and every reproducer it found keep the invariants.
void Replay(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : harness::ListDir(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(discovery_fuzz::Exercise(harness::ReadFile(dir + "/" + name)), "");
  }
}

TEST(DiscoveryFuzzSeeds, KeepTheInvariants) {
  const std::string dir = harness::SourcePath("tests/fuzz/discovery_seeds");
  ASSERT_FALSE(harness::ListDir(dir).empty()) << dir;
  Replay(dir, "");
}

TEST(DiscoveryFuzzCrashes, ReproducersKeepTheInvariants) {
  harness::ReplayFuzzInputs("tests/fuzz/discovery_seeds", harness::NamePrefix("discovery-"),
                            discovery_fuzz::Exercise);
}

}  // namespace

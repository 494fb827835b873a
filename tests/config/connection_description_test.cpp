#include <gtest/gtest.h>

#include <string>

#include "config/device_uri_fixture.h"
#include "config/printer_attributes.h"
#include "printsys/print_system.h"
#include "printsys/test_driver.h"

namespace lumivex {
namespace {

// Answers for the queue when the connection attributes do not.
struct KindDriver : testing_driver::TestDriver {
  KindDriver() : TestDriver(3, "BSD LPR") {}
  const char* GetQueueDevice(Queue* queue) override {
    if (!queue) ADD_FAILURE() << "GetQueueDevice without a queue";
    return "/dev/from-driver";
  }
  const char* GetQueueKindText(Queue* queue) override {
    if (!queue) ADD_FAILURE() << "GetQueueKindText without a queue";
    return "Driver Kind";
  }
};

class ConnectionDescriptionTest : public device_uri_test::DeviceUriTest {
 protected:
  void SetUp() override {
    DeviceUriTest::SetUp();
    driver_.AddTestQueues("p");
    InstallPrintSystemForTesting(3, &driver_);
    SelectPrintSystem(3);
    printer_->queue = driver_.QueueNamed("p");
  }
  KindDriver driver_;
};

TEST_F(ConnectionDescriptionTest, DescriptionByKindElseTheDriversText) {
  const struct {
    const char* uri;
    const char* text;
  } cases[] = {
      {"socket://h:9100/", "Remote Socket Printer"}, {"lpd://h/q", "Remote LPD Queue"},
      {"smb://h/s", "Remote SMB Printer"},           {"ipp://h/q", "Remote IPP Printer"},
      {"netware://h/q", "Remote Netware Printer"},   {"serial:/dev/ttyS1", "Local Serial Printer"},
      {"usb:/dev/usb/lp0", "Driver Kind"},           {"file:/tmp/x", "Driver Kind"},
  };
  EXPECT_STREQ(ConnectionDescription(printer_), "Driver Kind");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    ASSERT_EQ(ParseDeviceURI(printer_, c.uri), 1);
    EXPECT_STREQ(ConnectionDescription(printer_), c.text);
  }
  printer_->queue = nullptr;
  EXPECT_STREQ(ConnectionDescription(printer_), "");
  EXPECT_STREQ(ConnectionDescription(nullptr), "");
}

TEST_F(ConnectionDescriptionTest, LocalDevicePathByKindElseTheDriversDevice) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:/tmp/out.prn", "/tmp/out.prn"},
      {"parallel:/dev/lp0", "/dev/lp0"},
      {"serial:/dev/ttyS1?baud=9600", "/dev/ttyS1"},
      {"usb:/dev/usb/lp0", "/dev/usb/lp0"},
      {"lpd://h/q", "/dev/from-driver"},
  };
  EXPECT_EQ(LocalDevicePath(printer_), std::string("/dev/from-driver"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    ASSERT_EQ(ParseDeviceURI(printer_, c.uri), 1);
    EXPECT_EQ(LocalDevicePath(printer_), std::string(c.path));
  }
  // A local kind without its device asks the driver too.
  SetPrinterAttr(printer_, "connection", "usb");
  SetPrinterAttr(printer_, "usb_device", nullptr);
  EXPECT_EQ(LocalDevicePath(printer_), std::string("/dev/from-driver"));
  printer_->queue = nullptr;
  EXPECT_EQ(LocalDevicePath(printer_), std::nullopt);
}

}  // namespace
}  // namespace lumivex

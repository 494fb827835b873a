// How CUPS queue records are described: status codes and words, kind,
// device and the texts that are never none.
#include "printsys/cups/cups_queue_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumivex {
namespace {

struct StatusCase {
  int state;
  bool accepting;
  int status;
  const char* text;
};

TEST(CupsQueueText, StatusByStateAndAcceptance) {
  const StatusCase cases[] = {
      {3, true, 1, "Idle / Accepting jobs"},        {3, false, 1, "Idle / Rejecting jobs"},
      {4, false, 2, "Processing / Rejecting jobs"}, {5, true, 3, "Disabled / Accepting jobs"},
      {5, false, 4, "Disabled / Rejecting jobs"},   {0, true, 0, "Unknown / Accepting jobs"},
      {9, false, 4, "Unknown / Rejecting jobs"},
  };
  for (const StatusCase& c : cases) {
    CupsQueue queue;
    queue.state = c.state;
    queue.SetFlag(kCupsAccepting, c.accepting);
    EXPECT_EQ(CupsQueueStatus(&queue), c.status) << c.state << " " << c.accepting;
    EXPECT_EQ(CupsQueueStatusText(&queue), c.text);
  }
  EXPECT_EQ(CupsQueueStatus(nullptr), 0);
  EXPECT_EQ(CupsQueueStatusText(nullptr), "Unknown");
}

struct KindCase {
  int type;
  std::optional<std::string> device_uri;
  const char* kind;
  int network;
};

TEST(CupsQueueText, KindAndNetworkByTypeAndDeviceScheme) {
  const KindCase cases[] = {
      {0, "socket://10.0.0.1:9100", "Remote", 1},
      {0, "parallel:/dev/lp0", "Local", 0},
      {0, std::nullopt, "Remote", 1},
      {2, "usb://x", "Remote", 0},
      {1, "usb://x", "Class", 0},
      {0, "SOCKET://x", "Local", 0},
      {0, "smb://host/share", "Remote", 1},
  };
  for (const KindCase& c : cases) {
    CupsQueue queue;
    queue.type = c.type;
    queue.device_uri = c.device_uri;
    EXPECT_STREQ(CupsQueueKindText(&queue), c.kind) << c.device_uri.value_or("none");
    EXPECT_EQ(CupsIsNetworkQueue(&queue), c.network) << c.device_uri.value_or("none");
  }
  EXPECT_STREQ(CupsQueueKindText(nullptr), "Unknown");
  EXPECT_EQ(CupsIsNetworkQueue(nullptr), 0);
}

TEST(CupsQueueText, DeviceLocationAndDescription) {
  CupsQueue queue;
  queue.device_uri = "usb://printer";
  EXPECT_STREQ(CupsQueueDevice(&queue), "Unknown");  // no printer URI
  queue.printer_uri = "ipp://localhost/printers/q";
  EXPECT_STREQ(CupsQueueDevice(&queue), "usb://printer");
  queue.device_uri.reset();
  EXPECT_STREQ(CupsQueueDevice(&queue), "ipp://localhost/printers/q");
  EXPECT_STREQ(CupsQueueDevice(nullptr), "Unknown");
  EXPECT_STREQ(CupsQueueLocation(&queue), "Unknown");
  EXPECT_STREQ(CupsQueueDescription(nullptr), "Unknown");
  queue.location = "Room 1";
  queue.info = "";
  EXPECT_STREQ(CupsQueueLocation(&queue), "Room 1");
  EXPECT_STREQ(CupsQueueDescription(&queue), "");
}

}  // namespace
}  // namespace lumivex

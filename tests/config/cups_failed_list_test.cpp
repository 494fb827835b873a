// A CUPS server whose list of printers or of classes fails, in any way,
// tells nothing about which queues are gone: start-up with the require-queue
// flag keeps every configured printer and the user's options for it, in
// both files the shut-down saves, and the removal of orphaned printers
// keeps them too. Stand-in servers (fakes): cupsd cannot be made to fail
// one list and answer the other.
#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "config/config_documents.h"
#include "config/core.h"
#include "config/printer_lifecycle.h"
#include "cups_config_fixture.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_test_util.h"
#include "printsys/print_system.h"

using namespace lumivex;

namespace {

constexpr int kGetPrinters = 0x4002;
constexpr int kGetClasses = 0x4005;
constexpr int kServerErrorBusy = 0x0507;

std::string PrintersAnswer() {
  return cups_testing::IppAnswer([](ipp_t* answer) {
    for (const char* name : {"front", "back"}) {
      ippAddSeparator(answer);
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name);
      ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", 3);
    }
  });
}

std::string ClassesAnswer() {
  return cups_testing::IppAnswer([](ipp_t* answer) {
    ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "team");
    const char* members[] = {"front", "back"};
    ippAddStrings(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "member-names", 2, nullptr, members);
  });
}

// How a list fails.
enum class Failure { kNone, kHttp500, kBusy, kCut, kPastCap };

harness::StandinReply Failed(Failure failure, const std::string& whole) {
  switch (failure) {
    case Failure::kHttp500:
      return {.http_status = 500, .close = true};
    case Failure::kBusy:
      return {.ipp_status = kServerErrorBusy};
    case Failure::kCut: {
      // What a restarting cupsd does: the answer breaks off.
      const size_t body = whole.find("\r\n\r\n") + 4;
      return {.raw = whole.substr(0, body + (whole.size() - body) / 2), .close = true};
    }
    case Failure::kPastCap:
      return {.raw = cups_testing::IppAnswer([](ipp_t* answer) {
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "team");
        for (int i = 0; i < 5000; ++i)
          ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_INTEGER,
                        ("x-" + std::to_string(i)).c_str(), i);
      })};
    case Failure::kNone:
      break;
  }
  return {.raw = whole};
}

struct Case {
  const char* name;
  int failing_operation;  // the list that fails; 0: both read whole
  Failure failure;
  const char* message;  // a message that names the failure
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each case with the require-queue flag set (start-up prunes) and clear
// (only the removal of orphaned printers can remove one).
class CupsFailedList : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(CupsFailedList, KeepsEveryConfiguredPrinterAndTheUsersOptions) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const Case& c = std::get<0>(GetParam());
  const bool require_queue = std::get<1>(GetParam());
  harness::FreshEtc();
  harness::IppStandin server([&c](const harness::StandinRequest& request, int) {
    // With both lists read whole, the server has no classes any more.
    if (c.failing_operation == 0 && request.operation == kGetClasses)
      return harness::StandinReply{.ipp_status = IPP_STATUS_ERROR_NOT_FOUND};
    const std::string whole = request.operation == kGetPrinters  ? PrintersAnswer()
                              : request.operation == kGetClasses ? ClassesAnswer()
                                                                 : cups_testing::IppAnswer(
                                                                       [](ipp_t*) {});
    if (request.operation != c.failing_operation) return harness::StandinReply{.raw = whole};
    return Failed(c.failure, whole);
  });
  // "front" is a printer and "team" a class of the server; "gone" names a
  // queue the server does not have, and its PPD has gone too, so that the
  // removal of orphaned printers asks about it.
  const std::string ppd = harness::ScratchDir("ppd") + "/any.ppd";
  harness::WriteFile(ppd, "*PPD-Adobe: \"4.3\"\n");
  const std::string config = config_testing::WriteCupsConfig(
      server.port(), "<printer queue=\"front\" ppd=\"" + ppd + "\"/><printer queue=\"team\" ppd=\"" +
                         ppd + "\"/><printer queue=\"gone\" ppd=\"ppd/C/gone.ppd\"/>");
  const std::string install = config.substr(0, config.rfind('/'));
  const std::string home = harness::ScratchDir("home");
  const std::string user_file = home + "/.tessarinprintrc";
  harness::WriteFile(
      user_file,
      "<?xml version=\"1.0\"?>\n<lumivex version=\"2.5.6\">"
      "<printer queue=\"front\"><option name=\"Copies\" value=\"2\"/></printer>"
      "<printer queue=\"team\"><option name=\"Duplex\" value=\"DuplexNoTumble\"/></printer>"
      "<printer queue=\"gone\"><option name=\"Collate\" value=\"True\"/></printer>"
      "</lumivex>\n");

  const int rc = harness::RunInChild([&]() -> int {
    setenv("HOME", home.c_str(), 1);
    harness::MessageCapture messages;
    if (StartConfiguration(config.c_str(), messages.Handler(), 1, 0, require_queue ? 1 : 0, 0) ==
        0)
      _exit(10);
    RemoveOrphanQueues(nullptr);
    bool named = !*c.message;
    for (const std::string& message : messages.messages())
      named = named || message.find(c.message) != std::string::npos;
    // The shut-down saves at exit.
    exit(named ? 0 : 11);
  });
  EXPECT_EQ(rc, 0) << "no message with \"" << c.message << "\"";

  // The global document is saved under the install directory when it changed.
  const std::string saved = install + "/tessarinprinter.cfg";
  const std::string global = harness::ReadFile(harness::FileExists(saved) ? saved : config);
  const std::string user = harness::ReadFile(user_file);
  auto has = [](const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
  };
  EXPECT_TRUE(has(global, "queue=\"front\"")) << global;
  EXPECT_TRUE(has(user, "value=\"2\"")) << user;
  const bool failed = c.failing_operation != 0;
  // Whole lists: the class and the unknown queue go at start-up with the
  // flag; without it the class stays and the orphan goes from the global
  // document only (its user element went with the printer record).
  EXPECT_EQ(has(global, "queue=\"team\""), failed || !require_queue) << global;
  EXPECT_EQ(has(global, "queue=\"gone\""), failed) << global;
  EXPECT_EQ(has(user, "value=\"DuplexNoTumble\""), failed || !require_queue) << user;
  EXPECT_EQ(has(user, "value=\"True\""), failed || !require_queue) << user;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CupsFailedList,
    ::testing::Combine(::testing::Values(
        Case{"ClassesHttp500", kGetClasses, Failure::kHttp500, "get-classes failed"},
        Case{"ClassesBusy", kGetClasses, Failure::kBusy, "get-classes failed: server-error-busy"},
        Case{"ClassesCutShort", kGetClasses, Failure::kCut, "get-classes failed"},
        Case{"ClassesPastCap", kGetClasses, Failure::kPastCap, "attribute names: it was not read"},
        Case{"PrintersHttp500", kGetPrinters, Failure::kHttp500, "get-printers failed"},
        Case{"PrintersBusy", kGetPrinters, Failure::kBusy,
             "get-printers failed: server-error-busy"},
        Case{"PrintersCutShort", kGetPrinters, Failure::kCut, "get-printers failed"},
        Case{"PrintersPastCap", kGetPrinters, Failure::kPastCap,
             "attribute names: it was not read"},
        // Both read whole, and the class has gone: only now is it pruned.
        Case{"BothWholeClassGone", 0, Failure::kNone, ""}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "RequireQueue" : "");
    });

}  // namespace

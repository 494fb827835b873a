#include <gtest/gtest.h>

#include <string>

#include "config/config_documents.h"
#include "config/device_uri_fixture.h"
#include "config/printer_attributes.h"
#include "config/scramble.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"

namespace lumivex {
namespace {

using device_uri_test::DeviceUriTest;

// Every connection kind with its options: parsed onto a fresh printer, the
// saved element holds exactly these attributes, and the URI builds back
// byte for byte.
TEST_F(DeviceUriTest, EveryKindParsesAndBuildsBackByteExact) {
  struct Case {
    const char* uri;
    const char* element;  // the saved `printer` element
  };
  const Case cases[] = {
      {"lpd://server/queue1",
       R"(<printer queue="p" connection="lpd" lpd_host="server" lpd_queue="queue1" )"
       R"(device="lpd://server/queue1"/>)"},
      {"lpd://server/q?banner=on&contimeout=10&timeout=30&format=l&order=1&reserve=yes&"
       "sanitize_title=no&manual_copies=2",
       R"(<printer queue="p" connection="lpd" lpd_host="server" lpd_queue="q" lpd_banner="on" )"
       R"(lpd_contimeout="10" lpd_timeout="30" lpd_format="l" lpd_order="1" lpd_reserve="yes" )"
       R"(lpd_sanitize="no" lpd_manual_copies="2" device="lpd://server/q?banner=on&amp;)"
       R"(contimeout=10&amp;timeout=30&amp;format=l&amp;order=1&amp;reserve=yes&amp;)"
       R"(sanitize_title=no&amp;manual_copies=2"/>)"},
      {"smb://printsrv/laser",
       R"(<printer queue="p" connection="smb" smb_resource="laser" smb_host="printsrv" )"
       R"(device="smb://printsrv/laser"/>)"},
      {"smb://office/printsrv/laser",
       R"(<printer queue="p" connection="smb" smb_resource="laser" smb_host="printsrv" )"
       R"(smb_workgroup="office" device="smb://office/printsrv/laser"/>)"},
      {"smb://alice@office/printsrv/laser",
       R"(<printer queue="p" connection="smb" smb_resource="laser" smb_host="printsrv" )"
       R"(smb_workgroup="office" smb_user="alice" device="smb://alice@office/printsrv/laser"/>)"},
      {"netware://nwserver/queue",
       R"(<printer queue="p" connection="netware" nw_server="nwserver" nw_queue="queue" )"
       R"(device="netware://nwserver/queue"/>)"},
      {"socket://printer:9100/",
       R"(<printer queue="p" connection="socket" socket_host="printer" socket_port="9100" )"
       R"(device="socket://printer:9100/"/>)"},
      {"socket://lp2:9101/?waiteof=false&contimeout=5",
       R"(<printer queue="p" connection="socket" socket_host="lp2" socket_port="9101" )"
       R"(socket_waiteof="false" socket_contimeout="5" )"
       R"(device="socket://lp2:9101/?waiteof=false&amp;contimeout=5"/>)"},
      {"socket://[::1]:9100/",
       R"(<printer queue="p" connection="socket" socket_host="::1" socket_port="9100" )"
       R"(device="socket://[::1]:9100/"/>)"},
      {"ipp://server/printers/p1",
       R"(<printer queue="p" connection="ipp" ipp_host="server" ipp_resource="printers/p1" )"
       R"(ipp_port="631" device="ipp://server/printers/p1"/>)"},
      {"ipp://server:8631/printers/p1?compression=gzip&encryption=always&version=1.1&"
       "waitjob=false",
       R"(<printer queue="p" connection="ipp" ipp_host="server" ipp_resource="printers/p1" )"
       R"(ipp_port="8631" ipp_compression="gzip" ipp_encryption="always" ipp_version="1.1" )"
       R"(ipp_waitjob="false" device="ipp://server:8631/printers/p1?compression=gzip&amp;)"
       R"(encryption=always&amp;version=1.1&amp;waitjob=false"/>)"},
      {"ipp://carol@server/ipp/print",
       R"(<printer queue="p" connection="ipp" ipp_host="server" ipp_resource="ipp/print" )"
       R"(ipp_port="631" ipp_user="carol" device="ipp://carol@server/ipp/print"/>)"},
      {"ipp://[fe80::1%25eth0]:8631/ipp/print",
       R"(<printer queue="p" connection="ipp" ipp_host="fe80::1%eth0" ipp_resource="ipp/print" )"
       R"(ipp_port="8631" device="ipp://[fe80::1%25eth0]:8631/ipp/print"/>)"},
      {"serial:/dev/ttyS1?baud=9600&bits=8&parity=none&flow=hard",
       R"(<printer queue="p" connection="serial" serial_device="/dev/ttyS1" serial_baud="9600" )"
       R"(serial_bits="8" serial_parity="none" serial_flow="hard" )"
       R"(device="serial:/dev/ttyS1?baud=9600&amp;bits=8&amp;parity=none&amp;flow=hard"/>)"},
      {"file:/tmp/out.prn", R"(<printer queue="p" connection="file" file_path="/tmp/out.prn" )"
                            R"(device="file:/tmp/out.prn"/>)"},
      {"parallel:/dev/lp0",
       R"(<printer queue="p" connection="parallel" parallel_device="/dev/lp0" )"
       R"(device="parallel:/dev/lp0"/>)"},
      {"usb://HP/LaserJet%201020?serial=00CNB",
       R"(<printer queue="p" connection="usb" usb_device="//HP/LaserJet%201020?serial=00CNB" )"
       R"(device="usb://HP/LaserJet%201020?serial=00CNB"/>)"},
      {"usb:/dev/usb/lp0?x=1",
       R"(<printer queue="p" connection="usb" usb_device="/dev/usb/lp0?x=1" )"
       R"(device="usb:/dev/usb/lp0?x=1"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    SetUp();
    ASSERT_EQ(ParseDeviceURI(printer_, c.uri), 1);
    EXPECT_EQ(SavedElement(), c.element);
    EXPECT_EQ(BuildDeviceURI(printer_, false), std::string(c.uri));
    TearDown();
  }
}

// Hosts and ports are the URI parser's: no "/" kept in the host, the
// scheme's default port, IPv6 literals without their brackets.
TEST_F(DeviceUriTest, HostsAndPortsComeFromTheUriParser) {
  ASSERT_EQ(ParseDeviceURI(printer_, "socket://printer/"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "socket_host"), std::string("printer"));
  EXPECT_EQ(GetPrinterAttr(printer_, "socket_port"), std::string("9100"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("socket://printer:9100/"));

  ASSERT_EQ(ParseDeviceURI(printer_, "socket://[2001:db8::5]/"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "socket_host"), std::string("2001:db8::5"));
  EXPECT_EQ(GetPrinterAttr(printer_, "socket_port"), std::string("9100"));

  ASSERT_EQ(ParseDeviceURI(printer_, "http://server/printers/p1"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "connection"), std::string("ipp"));
  EXPECT_EQ(GetPrinterAttr(printer_, "ipp_port"), std::string("80"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("ipp://server:80/printers/p1"));
}

// smb://workgroup/host/share reads and builds under the one SMB grammar.
TEST_F(DeviceUriTest, SmbUsesOneGrammarBothWays) {
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://server/office/laser"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_workgroup"), std::string("server"));
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_host"), std::string("office"));
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_resource"), std::string("laser"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("smb://server/office/laser"));

  // A share with a "/" keeps it escaped where no workgroup comes first.
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://host/a%2Fb"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_resource"), std::string("a/b"));
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_workgroup"), std::nullopt);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("smb://host/a%2Fb"));
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://wg/host/a/b"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_resource"), std::string("a/b"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("smb://wg/host/a/b"));
}

// Passwords are stored scrambled with the user name as key, never in
// `device`, and left out of every kind's URI when asked.
TEST_F(DeviceUriTest, PasswordsStayOutOfDeviceAndTheOmitFlagHoldsForEveryKind) {
  struct Case {
    const char* uri;
    const char* password_attribute;
    bool scrambled;
    const char* device;
    const char* without_password;
  };
  const Case cases[] = {
      {"smb://alice:s3cr%40t@office/printsrv/laser", "smb_password", true,
       "smb://alice@office/printsrv/laser", "smb://alice@office/printsrv/laser"},
      {"ipp://carol:pw:x@server:8631/printers/p1?waitjob=false", "ipp_password", true,
       "ipp://carol@server:8631/printers/p1?waitjob=false",
       "ipp://carol@server:8631/printers/p1?waitjob=false"},
      {"netware://bob:nwpass@nwserver/queue", "nw_pass", false, "netware://bob@nwserver/queue",
       "netware://bob@nwserver/queue"},
      {"ipp://:lonely@server/x", "ipp_password", true, "ipp://server/x", "ipp://server/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    SetUp();
    ASSERT_EQ(ParseDeviceURI(printer_, c.uri), 1);
    EXPECT_EQ(GetPrinterAttr(printer_, "device"), std::string(c.device));
    EXPECT_EQ(SavedElement().find("s3cr@t"), std::string::npos);
    auto stored = GetPrinterAttr(printer_, c.password_attribute);
    ASSERT_TRUE(stored.has_value());
    if (c.scrambled) {
      EXPECT_EQ(SavedElement().find("pw:x"), std::string::npos);
      auto user =
          GetPrinterAttr(printer_, c.password_attribute[0] == 's' ? "smb_user" : "ipp_user");
      EXPECT_NE(UnscrambleValue(stored->c_str(), user.value_or("").c_str()), std::nullopt);
    }
    EXPECT_EQ(BuildDeviceURI(printer_, false), std::string(c.uri));
    EXPECT_EQ(BuildDeviceURI(printer_, true), std::string(c.without_password));
    TearDown();
  }
}

// A serial URI with a host part keeps it in the device path; a device path
// that starts with "//" builds without a host.
TEST_F(DeviceUriTest, SerialDevicesAreAllTheTextBeforeTheOptions) {
  ASSERT_EQ(ParseDeviceURI(printer_, "serial://dev/ttyS0?baud=9600"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "serial_device"), std::string("//dev/ttyS0"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("serial:/%2Fdev/ttyS0?baud=9600"));
  ASSERT_EQ(ParseDeviceURI(printer_, "serial:/%2Fdev/ttyS0?baud=9600"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "serial_device"), std::string("//dev/ttyS0"));
  EXPECT_EQ(ParseDeviceURI(printer_, "serial://u:pw@dev/ttyS0"), 0);
}

// Without a user, the "@" after a dropped password goes only when no other
// "@" would then end a user part.
TEST_F(DeviceUriTest, DeviceWithoutPasswordNamesTheSameConnection) {
  ASSERT_EQ(ParseDeviceURI(printer_, "ipp://:pw@office?waitjob=a@b"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "device"), std::string("ipp://@office?waitjob=a@b"));
  EXPECT_EQ(GetPrinterAttr(printer_, "ipp_waitjob"), std::string("a@b"));
}

// A local kind has nowhere to keep a password: it is dropped.
TEST_F(DeviceUriTest, LocalKindsKeepNoPassword) {
  ASSERT_EQ(ParseDeviceURI(printer_, "usb://u:secret@host/x"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "usb_device"), std::string("//u@host/x"));
  EXPECT_EQ(GetPrinterAttr(printer_, "device"), std::string("usb://u@host/x"));
  EXPECT_EQ(SavedElement().find("secret"), std::string::npos);
}

// An exported element gets its password back from the scrambled attribute
// when it is imported; without a password `device` is used as it is.
TEST_F(DeviceUriTest, ImportedElementsGetTheirPasswordBack) {
  for (const char* uri :
       {"smb://alice:s3cret@wg/host/share", "ipp://carol:pw@server:8631/printers/p1?waitjob=false",
        "netware://bob:nwpass@nw/queue"}) {
    SCOPED_TRACE(uri);
    ASSERT_EQ(ParseDeviceURI(printer_, uri), 1);
    EXPECT_EQ(ImportedDeviceURI(printer_->global_element), std::string(uri));
  }
  ASSERT_EQ(ParseDeviceURI(printer_, "socket://printer/"), 1);
  EXPECT_EQ(ImportedDeviceURI(printer_->global_element), std::string("socket://printer/"));
  SetPrinterAttr(printer_, "device", nullptr);
  EXPECT_EQ(ImportedDeviceURI(printer_->global_element), std::nullopt);
  EXPECT_EQ(ImportedDeviceURI(nullptr), std::nullopt);
}

TEST_F(DeviceUriTest, UserWithoutPasswordIsKept) {
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://alice:old@wg/host/share"), 1);
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://alice@wg/host/share"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_user"), std::string("alice"));
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_password"), std::nullopt);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("smb://alice@wg/host/share"));
}

// A URI parsed again leaves nothing of the earlier one of the same kind:
// a blank part or a missing option clears the attribute.
TEST_F(DeviceUriTest, BlankPartsClearStaleValues) {
  ASSERT_EQ(ParseDeviceURI(printer_, "lpd://server/q?banner=on&timeout=30"), 1);
  ASSERT_EQ(ParseDeviceURI(printer_, "lpd://server/?timeout="), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "lpd_queue"), std::nullopt);
  EXPECT_EQ(GetPrinterAttr(printer_, "lpd_banner"), std::nullopt);
  EXPECT_EQ(GetPrinterAttr(printer_, "lpd_timeout"), std::nullopt);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("lpd://server/"));

  ASSERT_EQ(ParseDeviceURI(printer_, "smb://bob:pw@wg/host/share"), 1);
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://host/share"), 1);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("smb://host/share"));

  EXPECT_EQ(SetPrinterAttr(printer_, "smb_host", "  "), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_host"), std::nullopt);
  EXPECT_EQ(SetPrinterAttr(printer_, "smb_host", ""), 0);  // nothing left to clear
}

TEST_F(DeviceUriTest, OptionKeysAndTheWaitprinterAlias) {
  ASSERT_EQ(ParseDeviceURI(printer_, "lpd://server/q?BANNER=off&timeout=30+other=1"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "lpd_banner"), std::string("off"));
  EXPECT_EQ(GetPrinterAttr(printer_, "lpd_timeout"), std::string("30"));
  EXPECT_EQ(SavedElement().find(" other="), std::string::npos);

  ASSERT_EQ(ParseDeviceURI(printer_, "ipp://server/p?waitprinter=false"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "ipp_waitjob"), std::string("false"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("ipp://server/p?waitjob=false"));
  ASSERT_EQ(ParseDeviceURI(printer_, "ipp://server/p?waitjob=true"), 1);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("ipp://server/p?waitjob=true"));
}

TEST_F(DeviceUriTest, ParseURIOptionsOnItsOwn) {
  ParseURIOptions(printer_, "Banner=on&x=1+timeout=a%2Bb&contimeout", LpdUriOptions());
  EXPECT_EQ(SavedElement(), R"(<printer queue="p" lpd_banner="on" lpd_timeout="a+b"/>)");
  ParseURIOptions(printer_, nullptr, LpdUriOptions());
  ParseURIOptions(printer_, "banner=off", {});
  ParseURIOptions(printer_, "banner=off&timeout=%zz", LpdUriOptions());
  EXPECT_EQ(SavedElement(), R"(<printer queue="p" lpd_banner="on" lpd_timeout="a+b"/>)");
  ParseURIOptions(printer_, "banner=", LpdUriOptions());
  EXPECT_EQ(SavedElement(), R"(<printer queue="p" lpd_timeout="a+b"/>)");
}

// Each build has only its own options.
TEST_F(DeviceUriTest, TwoBuildsInARowKeepTheirOwnOptions) {
  ASSERT_EQ(ParseDeviceURI(printer_, "lpd://server/q?banner=on"), 1);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("lpd://server/q?banner=on"));
  ASSERT_EQ(ParseDeviceURI(printer_, "socket://h:9100/?waiteof=true"), 1);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("socket://h:9100/?waiteof=true"));
}

// Values that need escapes come back escaped, and every value reads back
// the same from the URI that was built.
TEST_F(DeviceUriTest, HostileValuesRoundTrip) {
  const std::string huge(100000, 'q');
  struct Case {
    std::string uri;
    const char* attribute;
    std::string stored;
  };
  const Case cases[] = {
      {"lpd://server/100%25", "lpd_queue", "100%"},
      {"lpd://server/../../etc", "lpd_queue", "../../etc"},
      {"lpd://server/a%3Fb%23c%20d?banner=x%26y%2Bz", "lpd_queue", "a?b#c d"},
      {"lpd://server/q?banner=x%26y%2Bz", "lpd_banner", "x&y+z"},
      {"ipp://server/caf%C3%A9", "ipp_resource", "caf\xc3\xa9"},
      {"ipp://us%3Aer:p%40ss@server/x", "ipp_user", "us:er"},
      {"lpd://server/" + huge + "?banner=" + huge, "lpd_banner", huge},
      {"serial:/dev/tty%25S1?baud=9600", "serial_device", "/dev/tty%S1"},
      {"smb://w%2Fg/h%2Fs/share", "smb_host", "h/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri.substr(0, 80));
    SetUp();
    ASSERT_EQ(ParseDeviceURI(printer_, c.uri.c_str()), 1);
    EXPECT_EQ(GetPrinterAttr(printer_, c.attribute), c.stored);
    EXPECT_EQ(BuildDeviceURI(printer_, false), c.uri);
    TearDown();
  }
}

// A byte that is not UTF-8 is stored as the character it stands for and
// escaped as UTF-8 when built; the built URI reads back the same.
TEST_F(DeviceUriTest, NonUtf8BytesAreStoredAsUtf8) {
  ASSERT_EQ(ParseDeviceURI(printer_, "ipp://server/caf%E9"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "ipp_resource"), std::string("caf\xc3\xa9"));
  auto built = BuildDeviceURI(printer_, false);
  EXPECT_EQ(built, std::string("ipp://server/caf%C3%A9"));
  ASSERT_EQ(ParseDeviceURI(printer_, built->c_str()), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "ipp_resource"), std::string("caf\xc3\xa9"));

  // A password keeps its bytes: it is scrambled, not converted.
  ASSERT_EQ(ParseDeviceURI(printer_, "ipp://u:%FF%E9@server/x"), 1);
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("ipp://u:%FF%E9@server/x"));
}

// What does not parse, or would store a NUL or a control character,
// changes nothing.
TEST_F(DeviceUriTest, RefusedUrisChangeNothing) {
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://wg/host/share"), 1);
  const std::string before = SavedElement();
  harness::MessageCapture messages;
  for (const char* uri :
       {"ftp://server/file", "ipp://server/a%00b", "ipp://ser%00ver/a", "ipp://[::1%00]/a",
        "ipp://server/a?waitjob=%00", "ipp://server/a%zz", "lpd://server/q?banner=%4",
        "ipp://server/a b", "ipp://server:99999/x", "lpd://server/a%01b", "ipps://server/x", "",
        "lpd:", "file:/tmp/caf\xe9", "smb:///share"}) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(ParseDeviceURI(printer_, uri), 0);
    EXPECT_EQ(SavedElement(), before);
  }
  EXPECT_EQ(ParseDeviceURI(nullptr, "lpd://h/q"), 0);
  EXPECT_EQ(ParseDeviceURI(printer_, nullptr), 0);
}

TEST_F(DeviceUriTest, OtherKindsAttributesStay) {
  ASSERT_EQ(ParseDeviceURI(printer_, "smb://wg/host/share"), 1);
  ASSERT_EQ(ParseDeviceURI(printer_, "lpd://server/q"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "smb_host"), std::string("host"));
  EXPECT_EQ(GetPrinterAttr(printer_, "connection"), std::string("lpd"));
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::string("lpd://server/q"));
}

TEST_F(DeviceUriTest, BuildNeedsAKnownKindAndItsHost) {
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::nullopt);
  EXPECT_EQ(BuildDeviceURI(nullptr, false), std::nullopt);
  SetPrinterAttr(printer_, "connection", "lpd");
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::nullopt);
  SetPrinterAttr(printer_, "connection", "beos");
  EXPECT_EQ(BuildDeviceURI(printer_, false), std::nullopt);
}

TEST_F(DeviceUriTest, AttributeAccessors) {
  EXPECT_EQ(GetPrinterAttr(nullptr, "queue"), std::nullopt);
  EXPECT_EQ(GetPrinterAttr(printer_, "queue"), std::string("p"));
  EXPECT_EQ(SetPrinterAttr(nullptr, "a", "b"), 0);
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", "true"), 1);
  EXPECT_EQ(GetPrinterAttr(printer_, "raw"), std::string("true"));
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", nullptr), 1);
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", nullptr), 0);
  harness::MessageCapture messages;
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", "a\x01"), 0);
  EXPECT_EQ(GetPrinterAttr(printer_, "raw"), std::nullopt);
  // Names that the saved file could not read back.
  for (const char* name : {"a b", "", "1x", "x\"y", static_cast<const char*>(nullptr)})
    EXPECT_EQ(SetPrinterAttr(printer_, name, "v"), 0);
  EXPECT_EQ(SavedElement(), R"(<printer queue="p"/>)");
}

// A change marks the global document for saving, but only when the
// configuration file can be written.
TEST_F(DeviceUriTest, ChangesMarkAWritableDocument) {
  REQUIRE_SANDBOX();
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", "true"), 1);
  EXPECT_EQ(GlobalConfigChanged(), 0);
  const std::string path = harness::ScratchDir("config") + "/printers.cfg";
  harness::WriteFile(path, "<lumivex/>");
  OpenConfigFiles(path.c_str(), nullptr, 0);
  ASSERT_EQ(ConfigIsWritable(), 1);
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", "false"), 1);
  EXPECT_EQ(GlobalConfigChanged(), 1);
  SetGlobalConfigChanged(0);
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", nullptr), 1);
  EXPECT_EQ(GlobalConfigChanged(), 1);
  SetGlobalConfigChanged(0);
  EXPECT_EQ(SetPrinterAttr(printer_, "raw", nullptr), 0);
  EXPECT_EQ(GlobalConfigChanged(), 0);
  OpenConfigFiles(nullptr, nullptr, 0);
  harness::FreshEtc();
}

}  // namespace
}  // namespace lumivex

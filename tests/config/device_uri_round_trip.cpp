#include "config/device_uri_round_trip.h"

#include <libxml/tree.h>

#include <cstdarg>
#include <map>
#include <memory>

#include "config/config_documents.h"
#include "config/config_fixture.h"
#include "config/printer.h"
#include "config/printer_attributes.h"
#include "runtime/messages.h"

namespace device_uri_round_trip {

namespace {

using namespace lumivex;
using Attributes = std::map<std::string, std::string>;

int Quiet(const char*, va_list) { return 0; }

Attributes Read(xmlNodePtr element) {
  Attributes attributes;
  for (xmlAttrPtr attr = element ? element->properties : nullptr; attr; attr = attr->next) {
    xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
    attributes[reinterpret_cast<const char*>(attr->name)] =
        value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
  }
  return attributes;
}

// A fresh document with one printer "p"; the record is the list's only one.
Printer* FreshPrinter() {
  FreePrinters();
  SetGlobalConfig(
      testing_driver::ParseXml("<lumivex system=\"bsd\"><printer queue=\"p\"/></lumivex>"));
  auto printer = std::make_unique<Printer>();
  printer->global_element =
      testing_driver::ChildNamed(testing_driver::RootOf(GlobalConfig()), "printer");
  printer->queue_name = "p";
  return AddPrinter(std::move(printer));
}

// The attributes as the saved document gives them back.
Attributes Saved() {
  XmlDoc reread = testing_driver::ParseXml(testing_driver::DocText(GlobalConfig()));
  if (!reread) return {{"(does not read back)", ""}};
  return Read(testing_driver::ChildNamed(testing_driver::RootOf(reread.get()), "printer"));
}

std::string Show(const Attributes& attributes) {
  std::string text;
  for (const auto& [name, value] : attributes) text += " " + name + "=[" + value + "]";
  return text;
}

std::string CheckParsed(const std::string& uri) {
  Printer* printer = FreshPrinter();
  if (!ParseDeviceURI(printer, uri.c_str())) {
    if (Read(printer->global_element) != Attributes{{"queue", "p"}})
      return "a refused URI changed the element";
    return "";
  }
  const Attributes parsed = Read(printer->global_element);
  if (Saved() != parsed) return "the saved element reads back otherwise:" + Show(Saved());
  auto built = BuildDeviceURI(printer, false);
  if (!built) return parsed.count("connection") ? "no URI built for" + Show(parsed) : "";
  auto without_password = BuildDeviceURI(printer, true);

  // `device` names the same connection, without its password.
  Attributes by_device;
  Printer* again = FreshPrinter();
  if (!ParseDeviceURI(again, parsed.at("device").c_str())) return "device does not parse";
  auto from_device = BuildDeviceURI(again, false);
  if (from_device != without_password)
    return "device builds " + from_device.value_or("(none)") + ", not " +
           without_password.value_or("(none)");

  again = FreshPrinter();
  if (!ParseDeviceURI(again, built->c_str())) return "the built URI " + *built + " does not parse";
  Attributes reparsed = Read(again->global_element);
  Attributes expected = parsed;
  expected.erase("device");
  reparsed.erase("device");
  if (reparsed != expected)
    return "the built URI " + *built + " reads" + Show(reparsed) + ", not" + Show(expected);
  auto rebuilt = BuildDeviceURI(again, false);
  if (rebuilt != built) return "built " + *built + ", then " + rebuilt.value_or("(none)");
  return "";
}

}  // namespace

std::string Check(std::string_view input) {
  // A URI is a C text: it ends at the first NUL.
  const std::string uri(input.substr(0, input.find('\0')));
  testing_driver::ResetConfigState();
  SetMessageHandler(Quiet);
  std::string fault = CheckParsed(uri);
  SetMessageHandler(nullptr);
  testing_driver::ResetConfigState();
  return fault;
}

}  // namespace device_uri_round_trip

// One printer "p" in a global document in memory, for the tests of its
// connection attributes, and its element as the saved document writes it.
#pragma once

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

#include "config/config_fixture.h"
#include "config/printer.h"

namespace device_uri_test {

class DeviceUriTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_driver::ResetConfigState();
    lumivex::SetGlobalConfig(
        testing_driver::ParseXml("<lumivex system=\"bsd\"><printer queue=\"p\"/></lumivex>"));
    auto printer = std::make_unique<lumivex::Printer>();
    printer->global_element =
        testing_driver::ChildNamed(testing_driver::RootOf(lumivex::GlobalConfig()), "printer");
    printer->queue_name = "p";
    printer_ = lumivex::AddPrinter(std::move(printer));
  }
  void TearDown() override { testing_driver::ResetConfigState(); }

  // The `printer` element's line of the saved document, after the document
  // was saved and read back.
  std::string SavedElement() const {
    std::string text = testing_driver::DocText(lumivex::GlobalConfig());
    lumivex::XmlDoc reread = testing_driver::ParseXml(text);
    if (!reread) return "(does not read back)";
    xmlNodePtr element =
        testing_driver::ChildNamed(testing_driver::RootOf(reread.get()), "printer");
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, reread.get(), element, 0, 0);
    std::string dumped(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return dumped;
  }

  lumivex::Printer* printer_ = nullptr;
};

}  // namespace device_uri_test

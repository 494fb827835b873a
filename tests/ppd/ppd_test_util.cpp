#include "ppd_test_util.h"

#include <sstream>

#include "harness/sandbox.h"

namespace ppdtest {

std::string Fixture(const std::string& name) {
  return harness::ReadFile(harness::SourcePath("tests/ppd/fixtures/" + name));
}

std::string Summary(const lumivex::PpdFile& ppd) {
  std::ostringstream out;
  auto text = [](const lumivex::PpdOwnedText& value) {
    return value ? "\"" + *value + "\"" : std::string("none");
  };
  out << "nickname " << text(ppd.nickname) << " jcl " << text(ppd.jcl_begin) << "\n";
  for (const lumivex::PpdGroup& group : ppd.groups) {
    out << "group " << group.name.view() << "/" << group.text.view() << "\n";
    for (const lumivex::PpdOption& option : group.options) {
      out << " option " << option.keyword.view() << "/" << option.text.view() << " ui " << option.ui
          << " default " << option.defchoice.view() << " order " << option.order << " section "
          << option.section << "\n";
      for (const lumivex::PpdChoice& choice : option.choices) {
        out << "  choice " << choice.choice.view() << "/" << choice.text.view() << " "
            << text(choice.code) << "\n";
      }
    }
  }
  for (const lumivex::PpdSize& size : ppd.sizes) {
    out << "size " << size.name.view() << " " << size.width << "x" << size.length << " "
        << size.left << "," << size.bottom << "," << size.right << "," << size.top << "\n";
  }
  for (const lumivex::PpdConstraint& c : ppd.constraints) {
    out << "constraint " << c.option1.view() << " " << c.choice1.view() << " " << c.option2.view()
        << " " << c.choice2.view() << "\n";
  }
  for (const auto& attr : ppd.attrs) {
    out << "attr " << attr->name.view() << " " << attr->spec.view() << " " << attr->text.view()
        << " " << text(attr->value) << "\n";
  }
  return out.str();
}

}  // namespace ppdtest

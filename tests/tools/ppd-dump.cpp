// ppd-dump: prints a parsed PPD file in a stable, line-oriented text form,
// for comparing parses and for eyeballing what the parser made of a file.
//
//   ppd-dump [-s] FILE|-
//
// -s parses in strict conformance; "-" reads standard input. Every line
// starts with a record word; texts are quoted with C escapes, numbers are
// written in the shortest form that reads back (independent of the locale).
// Exit status 0 when the file parsed, 1 when not (the status line tells why),
// 2 for a usage error.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "ppd/ppd.h"

using namespace lumivex;

namespace {

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buffer[8];
          snprintf(buffer, sizeof(buffer), "\\x%02x", c);
          out += buffer;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string QuoteOwned(const PpdOwnedText& text) { return text ? Quote(*text) : "none"; }

std::string Number(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string Number(int value) { return std::to_string(value); }

void PrintHeader(const PpdFile& ppd) {
  printf(
      "file language_level=%d color_device=%d variable_sizes=%d accurate_screens=%d "
      "contone_only=%d "
      "landscape=%d model_number=%d manual_copies=%d throughput=%d colorspace=%d flip_duplex=%d\n",
      ppd.language_level, ppd.color_device, ppd.variable_sizes, ppd.accurate_screens,
      ppd.contone_only, ppd.landscape, ppd.model_number, ppd.manual_copies, ppd.throughput,
      ppd.colorspace, ppd.flip_duplex);
  const std::pair<const char*, const PpdOwnedText*> texts[] = {
      {"lang_encoding", &ppd.lang_encoding},
      {"lang_version", &ppd.lang_version},
      {"modelname", &ppd.modelname},
      {"nickname", &ppd.nickname},
      {"shortnickname", &ppd.shortnickname},
      {"manufacturer", &ppd.manufacturer},
      {"product", &ppd.product},
      {"ttrasterizer", &ppd.ttrasterizer},
      {"protocols", &ppd.protocols},
      {"pcfilename", &ppd.pcfilename},
      {"patches", &ppd.patches},
      {"jcl_begin", &ppd.jcl_begin},
      {"jcl_ps", &ppd.jcl_ps},
      {"jcl_end", &ppd.jcl_end},
      {"identify", &ppd.identify},
      {"printer_language", &ppd.printer_language},
      {"ipp", &ppd.ipp},
      {"admin_url", &ppd.admin_url},
      {"mib", &ppd.mib},
      {"mib_model_name", &ppd.mib_model_name},
      {"url", &ppd.url},
  };
  for (const auto& [name, text] : texts) printf("header %s %s\n", name, QuoteOwned(*text).c_str());
  printf("header priority %d\n", ppd.priority);
  printf("header no_separate_jobs %d\n", ppd.no_separate_jobs);
  printf("header efi_version %d\n", ppd.efi_version);
  printf("custom_min %s %s\n", Number(ppd.custom_min[0]).c_str(),
         Number(ppd.custom_min[1]).c_str());
  printf("custom_max %s %s\n", Number(ppd.custom_max[0]).c_str(),
         Number(ppd.custom_max[1]).c_str());
  printf("custom_margins %s %s %s %s\n", Number(ppd.custom_margins[0]).c_str(),
         Number(ppd.custom_margins[1]).c_str(), Number(ppd.custom_margins[2]).c_str(),
         Number(ppd.custom_margins[3]).c_str());
  for (const PpdEmulation& emulation : ppd.emulations) {
    printf("emulation %s start=%s stop=%s\n", Quote(emulation.name.view()).c_str(),
           QuoteOwned(emulation.start).c_str(), QuoteOwned(emulation.stop).c_str());
  }
  for (const std::string& font : ppd.fonts) printf("font %s\n", Quote(font).c_str());
  for (const std::string& filter : ppd.filters) printf("filter %s\n", Quote(filter).c_str());
  for (const PpdProfile& profile : ppd.profiles) {
    printf("profile %s %s density=%s gamma=%s matrix=", Quote(profile.resolution.view()).c_str(),
           Quote(profile.media_type.view()).c_str(), Number(profile.density).c_str(),
           Number(profile.gamma).c_str());
    for (int i = 0; i < 9; ++i)
      printf("%s%s", i ? "," : "", Number(profile.matrix[i / 3][i % 3]).c_str());
    printf("\n");
  }
  for (const PpdTranslation& rule : ppd.translations) {
    printf("translation %d %s %s\n", rule.number, Quote(rule.first).c_str(),
           Quote(rule.second).c_str());
  }
}

void PrintOption(const PpdOption& option, const std::string& group) {
  printf("option %s group=%s ui=%d section=%d order=%s default=%s text=%s\n",
         Quote(option.keyword.view()).c_str(), Quote(group).c_str(), option.ui, option.section,
         Number(option.order).c_str(), Quote(option.defchoice.view()).c_str(),
         Quote(option.text.view()).c_str());
  if (option.ui == kPpdUiInteger) {
    printf("  range int value=%d min=%d max=%d third=%d\n", option.value.integer,
           option.minimum.integer, option.maximum.integer, option.third.integer);
  } else if (option.ui == kPpdUiReal) {
    printf("  range real value=%s min=%s max=%s third=%s\n", Number(option.value.real).c_str(),
           Number(option.minimum.real).c_str(), Number(option.maximum.real).c_str(),
           Number(option.third.real).c_str());
  } else if (option.ui == kPpdUiText) {
    printf("  text length=%d flags=0x%x value=%s\n", option.value.integer, option.minimum.integer,
           Quote(option.text_value.view()).c_str());
  }
  if (option.code_template) printf("  template %s\n", QuoteOwned(option.code_template).c_str());
  for (const PpdChoice& choice : option.choices) {
    printf("  choice %s text=%s code=%s\n", Quote(choice.choice.view()).c_str(),
           Quote(choice.text.view()).c_str(), QuoteOwned(choice.code).c_str());
  }
}

void PrintGroup(const PpdGroup& group, const char* word) {
  printf("%s %s text=%s options=%zu\n", word, Quote(group.name.view()).c_str(),
         Quote(group.text.view()).c_str(), group.options.size());
  for (const PpdOption& option : group.options) PrintOption(option, group.name.str());
  for (const PpdGroup& subgroup : group.subgroups) PrintGroup(subgroup, "subgroup");
}

void Dump(PpdFile& ppd) {
  PrintHeader(ppd);
  for (const PpdGroup& group : ppd.groups) PrintGroup(group, "group");
  for (const PpdSize& size : ppd.sizes) {
    printf("size %s width=%s length=%s area=%s,%s,%s,%s gdi_band=%d\n",
           Quote(size.name.view()).c_str(), Number(size.width).c_str(), Number(size.length).c_str(),
           Number(size.left).c_str(), Number(size.bottom).c_str(), Number(size.right).c_str(),
           Number(size.top).c_str(), size.gdi_band);
  }
  for (const PpdConstraint& constraint : ppd.constraints) {
    printf("constraint %s %s %s %s\n", Quote(constraint.option1.view()).c_str(),
           Quote(constraint.choice1.view()).c_str(), Quote(constraint.option2.view()).c_str(),
           Quote(constraint.choice2.view()).c_str());
  }
  for (const auto& attr : ppd.attrs) {
    printf("attribute %s spec=%s text=%s value=%s\n", Quote(attr->name.view()).c_str(),
           Quote(attr->spec.view()).c_str(), Quote(attr->text.view()).c_str(),
           QuoteOwned(attr->value).c_str());
  }
  for (const auto& custom : ppd.custom_options) {
    printf("custom %s option=%s\n", Quote(custom->keyword.view()).c_str(),
           custom->option ? Quote(custom->option->keyword.view()).c_str() : "none");
    for (const auto& param : custom->params) {
      bool real = param->type == kPpdCustomCurve || param->type == kPpdCustomInvCurve ||
                  param->type == kPpdCustomPoints || param->type == kPpdCustomReal;
      printf("  param %s text=%s order=%d type=%d min=%s max=%s\n",
             Quote(param->name.view()).c_str(), Quote(param->text.view()).c_str(), param->order,
             param->type,
             real ? Number(param->minimum.real).c_str() : Number(param->minimum.integer).c_str(),
             real ? Number(param->maximum.real).c_str() : Number(param->maximum.integer).c_str());
    }
  }
  // The selection: the marked choices after PpdMarkDefaults, in collection
  // order, and the conflict count.
  PpdMarkDefaults(&ppd);
  for (const PpdChoice* choice : ppd.marked) {
    printf("marked %s %s\n", Quote(choice->option ? choice->option->keyword.view() : "").c_str(),
           Quote(choice->choice.view()).c_str());
  }
  printf("conflicts %d\n", PpdConflicts(&ppd));
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "-s") == 0) {
    PpdSetConformance(kPpdConformStrict);
    ++arg;
  }
  if (arg + 1 != argc) {
    fprintf(stderr, "Usage: ppd-dump [-s] FILE|-\n");
    return 2;
  }
  PpdFilePtr ppd = strcmp(argv[arg], "-") == 0 ? PpdOpenFd(dup(0)) : PpdOpenFile(argv[arg]);
  int line = 0;
  int status = PpdLastError(&line);
  printf("status %d line %d %s\n", status, line,
         Quote(std::string_view(PpdErrorString(status))).c_str());
  if (!ppd) return 1;
  Dump(*ppd);
  PpdClose(std::move(ppd));
  return 0;
}

// vexalo-sync: the command-line side of the editor, for batch work and headless use.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "common/safe_file.h"

namespace vexalo::cli {

namespace {
// A function-local static, built on first use, so RegisterSubcommand works whenever it is first
// called, even before main runs.
std::vector<Subcommand>& Registry() {
  static std::vector<Subcommand> commands;
  return commands;
}

void PrintOverallHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: vexalo-sync <command> [options]\n"
               "Timed lyrics for MP3 files, without the window.\n\nCommands:\n");
  // Commands are listed in registration order, with names padded to 10 columns.
  for (const auto& c : Registry()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\nA song or lyrics file with other names (hard links) is written as a new file under the\n"
               "name given, which standard error says (the file's other names keep the old content);\n"
               "set-tags, embed, export and check --fix take --in-place-links to write it over in place\n"
               "instead, so that every name shows the new content (not in one step: a crash while it is\n"
               "written can leave the file half-written).\n"
               "\nRun 'vexalo-sync <command> --help' for a command's options.\n");
}
}  // namespace

void RegisterSubcommand(const Subcommand& command) { Registry().push_back(command); }

bool WantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

int UsageError(const Subcommand& command, const std::string& message) {
  std::fprintf(stderr, "vexalo-sync %s: %s\n%s", command.name, message.c_str(), command.usage);
  return kExitUsage;
}

// Trims only leading and trailing blanks, so " Text File Save Error !!! " prints as "Text File
// Save Error !!!". An all-blank message is printed unchanged.
int Fail(const std::string& message) {
  std::size_t b = message.find_first_not_of(' ');
  std::size_t e = message.find_last_not_of(' ');
  std::string text = b == std::string::npos ? message : message.substr(b, e - b + 1);
  std::fprintf(stderr, "%s\n", text.c_str());
  return kExitError;
}

}  // namespace vexalo::cli

int main(int argc, char** argv) {
  using namespace vexalo::cli;
  // The C locale keeps number formatting and character handling independent of the user's
  // environment.
  std::setlocale(LC_ALL, "C");
  // No command at all is a usage error, with the help on standard error instead of standard
  // output.
  if (argc < 2) {
    PrintOverallHelp(stderr);
    return kExitUsage;
  }
  std::string name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    PrintOverallHelp(stdout);
    return kExitOk;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // The commands that rewrite songs and lyrics files take --in-place-links: a file with other
  // names (hard links) is written over in place, so that every name shows the new content.
  if (name == "set-tags" || name == "embed" || name == "export" || name == "check") {
    const auto before = args.size();
    std::erase(args, std::string("--in-place-links"));
    if (args.size() != before) vexalo::SetInPlaceLinks(true);
  }
  for (const auto& c : Registry()) {
    if (name == c.name) {
      // -h or --help anywhere among the arguments prints the command's usage instead of running
      // it.
      if (WantsHelp(args)) {
        std::fputs(c.usage, stdout);
        return kExitOk;
      }
      return c.run(args);
    }
  }
  std::fprintf(stderr, "vexalo-sync: unknown command '%s'\n", name.c_str());
  PrintOverallHelp(stderr);
  return kExitUsage;
}

/*
 * Builds the switches text that follows the browser's program path, splits such text back into
 * arguments, and numbers cascaded windows. Quoted and BareOrQuoted escape values so that
 * SplitCommandLine returns each one whole. Cascade numbers come from an atomic counter that any
 * thread may advance.
 */
#include "browser/command_line.h"

namespace browser {

namespace {

// Cascade numbers run from 1 to this. At 10 pixels a step, the last window sits at 591,591.
constexpr int32_t kCascadeWindows = 60;
constexpr int32_t kZeroPosition = 99999;  // a position given as this stands for 0

std::atomic<int32_t> gCascadeCounter{0};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value in double quotes, escaped by the rules SplitCommandLine undoes: a
// quote in a user agent or a folder name cannot end the argument early.
std::string Quoted(std::string_view value) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (char c : value) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // A quote gets the backslashes before it doubled, plus one more. So a\"b becomes a\\\"b,
      // which SplitCommandLine reads back as a\"b.
      if (c == '"') text.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    text += c;
  }
  text.append(backslashes, '\\');  // doubled before the closing quote
  text += '"';
  return text;
}

// Values written bare stay bare unless a blank or a quote would split them.
std::string BareOrQuoted(std::string_view value) {
  for (char c : value)
    if (IsBlank(c) || c == '"') return Quoted(value);
  return std::string(value);
}

// Only the value 1 writes the switches; any other value adds nothing.
void AddFlag(std::string& text, int32_t flag, std::string_view switches) {
  if (flag == 1) text += switches;
}

}  // namespace

std::string BuildLaunchSwitches(int32_t port, std::string_view profileFolder,
                                LaunchOptions& options, std::string_view extraSwitches,
                                const std::vector<std::string>& extensionFolders, bool cascade) {
  std::string text;
  // The folders are joined by commas into one quoted value, so a blank in a folder name stays
  // inside the one argument.
  if (!extensionFolders.empty()) {
    std::string list;
    for (const std::string& folder : extensionFolders) {
      if (!list.empty()) list += ',';
      list += folder;
    }
    text = " --load-extension=" + Quoted(list);
  }
  text += " --remote-debugging-port=" + std::to_string(port);
  text += " --user-data-dir=" + Quoted(profileFolder);

  if (!options.proxyServer.empty()) text += " --proxy-server=" + BareOrQuoted(options.proxyServer);
  if (!options.userAgent.empty()) text += " --user-agent=" + Quoted(options.userAgent);
  // Unlike the AddFlag options, these two switches are written for every value except 1.
  if (options.keepDefaultBrowserCheck != 1) text += " --no-default-browser-check";
  if (options.keepFirstRun != 1) text += " --no-first-run";
  AddFlag(text, options.startMaximized, " --start-maximized");
  AddFlag(text, options.ignoreCertificateErrors, " --ignore-certificate-errors");
  AddFlag(text, options.noReferrers, " --no-referrers");
  if (!options.language.empty()) text += " --lang=" + Quoted(options.language);
  AddFlag(text, options.disableJava, " --disable-java");
  AddFlag(text, options.disableJavaScript, " --disable-javascript");
  AddFlag(text, options.disableImages, " --disable-images --blink-settings=imagesEnabled=false");
  AddFlag(text, options.disablePlugins, " --disable-plugins");
  AddFlag(text, options.incognito, " --incognito");
  AddFlag(text, options.disableWebSecurity, " --disable-web-security");

  // Cascading overrides any given position: number 3 gives 21,21. Otherwise 99999 becomes 0 only
  // when both coordinates are nonzero. The position is written in every case.
  if (cascade) {
    const int32_t n = NextCascadeIndex();
    options.windowX = options.windowY = (n - 1) * 10 + 1;
  } else if (options.windowX != 0 && options.windowY != 0) {
    if (options.windowX == kZeroPosition) options.windowX = 0;
    if (options.windowY == kZeroPosition) options.windowY = 0;
  }
  text += " --window-position=" + std::to_string(options.windowX) + "," +
          std::to_string(options.windowY);
  if (options.windowWidth >= 1 && options.windowHeight >= 1)
    text += " --window-size=\"" + std::to_string(options.windowWidth) + "," +
            std::to_string(options.windowHeight) + "\"";

  // Extra switches are copied as given, so their quoting must already follow SplitCommandLine's
  // rules.
  if (!extraSwitches.empty()) {
    if (extraSwitches.front() != ' ') text += ' ';
    text += extraSwitches;
  }
  if (options.startUrl.empty()) options.startUrl = "about:blank";
  // The start address is led by a blank unless the extra switches already end with one.
  if (extraSwitches.empty() || extraSwitches.back() != ' ') text += ' ';
  text += BareOrQuoted(options.startUrl);

  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool ReadsAsSwitch(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(" \t\n\v\f\r");
  return first != std::string_view::npos && argument[first] == '-';
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // Each pass skips blanks, then reads one argument up to an unquoted blank. A bare "" gives an
  // empty argument.
  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t end = i;
        while (end < n && line[end] == '\\') ++end;
        const std::size_t count = end - i;
        // Three backslashes and a quote give one backslash and a literal quote. Four give two
        // backslashes and leave the quote to toggle quoting.
        if (end < n && line[end] == '"') {
          argument.append(count / 2, '\\');
          if (count % 2 == 1) {
            argument += '"';
            ++end;
          }
        } else {
          argument.append(count, '\\');
        }
        i = end;
      } else if (c == '"') {
        // Inside quotes, "" gives one literal quote, and quoting stays on.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

int32_t NextCascadeIndex(std::atomic<int32_t>& counter) {
  int32_t current = counter.load();
  int32_t next = 0;
  do {
    // A value outside 0 to 59 restarts at 1. A failed exchange reloads current and retries.
    next = current >= kCascadeWindows || current < 0 ? 1 : current + 1;
  } while (!counter.compare_exchange_weak(current, next));
  return next;
}

int32_t NextCascadeIndex() {
  return NextCascadeIndex(gCascadeCounter);
}

}  // namespace browser

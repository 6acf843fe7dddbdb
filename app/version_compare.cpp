#include "app/version_compare.h"

#include <cstddef>

namespace app {
namespace {

struct Part {
  std::string_view digits;  // without leading zeros
  std::string_view rest;
};

Part SplitPart(std::string_view part) {
  size_t end = 0;
  while (end < part.size() && part[end] >= '0' && part[end] <= '9') ++end;
  std::string_view digits = part.substr(0, end);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits == "0") digits = {};
  return {digits, part.substr(end)};
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

int CompareParts(std::string_view a, std::string_view b) {
  const Part pa = SplitPart(a), pb = SplitPart(b);
  // Numbers of any length: the longer digit string is the larger number.
  if (pa.digits.size() != pb.digits.size()) return pa.digits.size() < pb.digits.size() ? -1 : 1;
  if (const int c = pa.digits.compare(pb.digits)) return Sign(c);
  return Sign(pa.rest.compare(pb.rest));
}

std::string_view NextPart(std::string_view& text) {
  const size_t dot = text.find('.');
  std::string_view part = text.substr(0, dot);
  text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  return part;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  while (!a.empty() || !b.empty()) {
    if (const int c = CompareParts(NextPart(a), NextPart(b))) return c;
  }
  return 0;
}

}  // namespace app

// The frame that holds a context, and the walk from a frame to the top.
#include "page/frame_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace page {
namespace {

FrameRecord Frame(std::string key, std::string parent, std::string handle) {
  FrameRecord frame;
  frame.frameKey = std::move(key);
  frame.parentId = std::move(parent);
  frame.contextHandle = std::move(handle);
  return frame;
}

// The frame keys along a chain, with "^" after each frame whose parent is listed.
std::string Walk(const std::vector<FrameRecord>& frames, const std::string& handle) {
  std::string walk;
  for (const ChainLink& link : FrameChain(frames, handle)) {
    walk += (walk.empty() ? "" : " ") + (link.frame.frameKey.empty() ? "-" : link.frame.frameKey);
    if (link.parentListed) walk += "^";
  }
  return walk;
}

TEST(GeometryFrameChain, WalksUpToTheTopAndNoFurther) {
  const std::vector<FrameRecord> nested = {
      Frame("T+-*/", "", "1+-*/"),
      Frame("B+-*/", "T+-*/", "2+-*/"),
      Frame("X+-*/", "T+-*/", "4+-*/"),
      Frame("C+-*/S1", "B+-*/", "3+-*/S1"),
  };
  EXPECT_EQ(Walk(nested, "3+-*/S1"), "C+-*/S1^ B+-*/^ T+-*/");
  EXPECT_EQ(Walk(nested, "1+-*/"), "T+-*/");
  // A handle no frame carries: one empty frame, the default context.
  EXPECT_EQ(Walk(nested, "9+-*/"), "-");
  EXPECT_EQ(Walk({}, "9+-*/"), "-");

  // A parent the list does not hold ends the walk there.
  const std::vector<FrameRecord> cut = {Frame("C", "GONE", "3+-*/"), Frame("T", "", "")};
  EXPECT_EQ(Walk(cut, "3+-*/"), "C");

  // A cycle ends at the frame already passed, which was reached.
  const std::vector<FrameRecord> cycle = {Frame("A", "B", "1+-*/"), Frame("B", "C", "2+-*/"),
                                          Frame("C", "A", "3+-*/")};
  EXPECT_EQ(Walk(cycle, "2+-*/"), "B^ C^ A^");
  EXPECT_EQ(Walk({Frame("A", "A", "1+-*/")}, "1+-*/"), "A^");
}

TEST(ElementImageFrameContext, ByHandleOrTheMainFrame) {
  const std::vector<FrameRecord> frames = {
      Frame("B+-*/", "T+-*/", "2+-*/"),
      Frame("T+-*/", "", "1+-*/"),
      Frame("C+-*/S1", "B+-*/", "3+-*/S1"),
  };
  EXPECT_EQ(FindFrameContext("3+-*/S1", frames), "C+-*/S1");
  EXPECT_EQ(FindFrameKeyOfContext("2+-*/", frames), "B+-*/");
  EXPECT_EQ(FindFrameContext("", frames), "T+-*/");
  EXPECT_EQ(FindFrameContext("7+-*/", frames), "");
  EXPECT_EQ(FindFrameContext("", {Frame("B", "T", "")}), "");
}

}  // namespace
}  // namespace page

// Frame lists on a fake page: the tree walk, iframe targets, child-session
// trees, parent links and contexts, and the frame lookups and waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json/json_document.h"
#include "page/frame_tree.h"
#include "page/page_controller.h"
#include "tests/page/frame_page.h"

namespace page::testing {
namespace {

// Collects the frame key of each record in list order, so a whole listing can be checked with one
// comparison.
std::vector<std::string> Keys(const std::vector<FrameRecord>& frames) {
  std::vector<std::string> keys;
  for (const FrameRecord& frame : frames) keys.push_back(frame.frameKey);
  return keys;
}

// WalkFrameTree reports children first, in their listed order, and each node after all its
// descendants, so the root comes last: the nested case gives A1, A2, A, B, M. A node with no
// "frame" object is not reported, yet its childFrames are still walked (A1 is reached through
// one). A childFrames value that is not an array counts as no children.
TEST(FrameTreeWalk, TakesEveryFrameAfterItsDescendantsAndTheTopLast) {
  struct Case {
    std::string name;
    std::string root;
    Strings order;
  };
  const Case cases[] = {
      {"no children", FrameNode("M"), {"M"}},
      {"nested",
       FrameNode("M", "",
                 {FrameNode("A", "M", {FrameNode("A1", "A"), FrameNode("A2", "A")}),
                  FrameNode("B", "M")}),
       {"A1", "A2", "A", "B", "M"}},
      {"chain",
       FrameNode("M", "", {FrameNode("A", "M", {FrameNode("B", "A", {FrameNode("C")})})}),
       {"C", "B", "A", "M"}},
      {"nodes without a frame",
       FrameNode("M", "",
                 {R"({"x":1})", R"({"childFrames":[)" + FrameNode("A1") + "]}", FrameNode("B")}),
       {"A1", "B", "M"}},
      {"childFrames not an array",
       FrameNode("M", "", {R"({"frame":{"id":"A"},"childFrames":{"a":1}})"}),
       {"A", "M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    foundation::JsonDocument answer;
    // The tree is wrapped as the result of a protocol answer, the shape WalkFrameTree reads it
    // from.
    ASSERT_TRUE(answer.Parse(R"({"id":1,"result":{"frameTree":)" + c.root + "}}", true));
    Strings order;
    // Each visited node is read into a record under session "S" and cut back to its bare frame id,
    // so the expected orders can name frames plainly.
    WalkFrameTree(answer, [&](const std::string& node) {
      order.push_back(FrameIdOfKey(FrameAt(answer, node, "S").frameKey));
    });
    EXPECT_EQ(order, c.order);
  }
}

// IframeTargetsOf keeps only entries of type "iframe" whose parent chain reaches the page "AB12".
// The page's direct children come first in list order, then their children, so a parent precedes
// its child even when listed after it. In the first case X2 waits for X1, while Y (parent OTHER)
// and the worker W are dropped; in the third, B and A come before B1.
TEST(IframeTargets, DescendantsOfThePageParentsFirst) {
  // Builds one target-list entry whose title is "t" plus the id and whose URL ends in the id, so
  // the field mapping checked below can be traced to it.
  const auto target = [](std::string id, std::string parent, std::string type = "iframe") {
    return R"({"id":")" + id + R"(","parentId":")" + parent + R"(","type":")" + type +
           R"(","title":"t)" + id + R"(","url":"http://localhost/)" + id + "\"}";
  };
  struct Case {
    std::string name;
    std::vector<std::string> list;
    Strings keys;
  };
  const Case cases[] = {
      {"child listed before its parent",
       {target("X2", "X1"), target("Y", "OTHER"), target("X1", "AB12"),
        target("W", "AB12", "worker")},
       {"X1+-*/", "X2+-*/"}},
      {"three deep in reverse",
       {target("X3", "X2"), target("X2", "X1"), target("X1", "AB12")},
       {"X1+-*/", "X2+-*/", "X3+-*/"}},
      {"direct children in list order",
       {target("B", "AB12"), target("B1", "B"), target("A", "AB12")},
       {"B+-*/", "A+-*/", "B1+-*/"}},
      {"none", {R"({"id":"AB12","type":"page"})"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[";
    // The comma goes in only once the text holds more than the opening bracket.
    for (const std::string& entry : c.list) text += (text.size() > 1 ? "," : "") + entry;
    foundation::JsonDocument list;
    ASSERT_TRUE(list.Parse(text + "]"));
    const std::vector<FrameRecord> targets = IframeTargetsOf(list, "AB12");
    EXPECT_EQ(Keys(targets), c.keys);
  }
  // One entry's fields map as type to mimeType, title to name, url to url and parentId to
  // parentId.
  foundation::JsonDocument list;
  ASSERT_TRUE(list.Parse("[" + target("X1", "AB12") + "]"));
  const FrameRecord entry = IframeTargetsOf(list, "AB12").at(0);
  EXPECT_EQ(entry.mimeType, "iframe");
  EXPECT_EQ(entry.name, "tX1");
  EXPECT_EQ(entry.url, "http://localhost/X1");
  EXPECT_EQ(entry.parentId, "AB12");
  // An object that parses but is not a list yields no targets.
  ASSERT_TRUE(list.Parse(R"({"not":"a list"})"));
  EXPECT_TRUE(IframeTargetsOf(list, "AB12").empty());
}

// The URL part is looked for in the frame's URL case-sensitively ("A.TEST" fails), and a partial
// name such as "log" matches "login". When both parts are given both must match; with neither
// given nothing matches.
TEST(FrameMatch, BothPartsMustMatchWhenBothAreGiven) {
  FrameRecord frame;
  frame.url = "https://a.test/inner";
  frame.name = "login";
  struct Case {
    std::string url, name;
    bool matches;
  };
  for (const Case& c :
       {Case{"a.test", "", true}, Case{"", "log", true}, Case{"a.test", "log", true},
        Case{"a.test", "other", false}, Case{"A.TEST", "", false}, Case{"", "", false}}) {
    EXPECT_EQ(FrameMatches(frame, c.url, c.name), c.matches) << c.url << "/" << c.name;
  }
}

// Builds a fake page with one frame tree on the page and another in child session S1, and gives
// the frames execution contexts.
class Frames : public FramePageTest {
 protected:
  // main > A > (A1, A2), main > B on the page; the out-of-process iframe X
  // (holding X1) through child session S1; every frame with a context.
  void SetUpNestedPage() {
    SetTree("", FrameNode("M", "",
                          {FrameNode("A", "M", {FrameNode("A1", "A"), FrameNode("A2", "A")}),
                           FrameNode("B", "M")}));
    // The root of S1's tree is X, whose parent is the page's M; X and X1 carry their own URLs.
    SetTree("S1", FrameNode("X", "M", {FrameNode("X1", "X", {}, "http://localhost/x1")},
                            "http://localhost/x"));
    // Y is listed as an iframe target too, but no context row names it.
    ListTargets({IframeTarget("X", "AB12"), IframeTarget("Y", "AB12")});
    int64_t context = 1;
    // Contexts 1 to 5 go to M, A, A1, A2 and B in that order; X and X1 get 6 and 7 in S1.
    for (const char* frame : {"M", "A", "A1", "A2", "B"}) SeedContext(frame, "", context++);
    SeedContext("X", "S1", 6);
    SeedContext("X1", "S1", 7);
  }

  PageController session_;
};

TEST_F(Frames, ListsThePageThenEachChildSessionWithParentsAndContexts) {
  Connect(session_);
  SetUpNestedPage();
  // The list starts with two stale records; the main frame at index 0 afterwards shows they are
  // not kept in front.
  std::vector<FrameRecord> frames(2);
  ASSERT_EQ(session_.ListFrames(frames), 7);
  struct Expected {
    std::string key, parent, context;
  };
  // The top frame comes first, then the rest of the page tree in walk order, then S1's tree in
  // walk order. Records read through S1 carry S1 in both key and context handle, while X's parent
  // is the page key of M.
  const Expected expected[] = {
      {"M+-*/", "", "1+-*/"},          {"A1+-*/", "A+-*/", "3+-*/"},
      {"A2+-*/", "A+-*/", "4+-*/"},    {"A+-*/", "M+-*/", "2+-*/"},
      {"B+-*/", "M+-*/", "5+-*/"},     {"X1+-*/S1", "X+-*/S1", "7+-*/S1"},
      {"X+-*/S1", "M+-*/", "6+-*/S1"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].frameKey, expected[i].key);
    EXPECT_EQ(frames[i].parentId, expected[i].parent);
    EXPECT_EQ(frames[i].contextHandle, expected[i].context);
  }
  // Index 5 is X1, whose URL comes from S1's tree.
  EXPECT_EQ(frames[5].url, "http://localhost/x1");
  EXPECT_EQ(frames[0].mimeType, "text/html");
  // Y has no context row, so no session is known for it and nothing is asked.
  EXPECT_EQ(peer_.WithoutIds(kTarget),
            (Strings{R"({"method":"Page.getFrameTree"})",
                     R"({"method":"Page.getFrameTree","sessionId":"S1"})"}));

  // The tree alone carries no contexts.
  ASSERT_EQ(session_.ListFrameTree(frames), 1);
  // The call returned 1, yet seven records remain.
  EXPECT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[0].contextHandle, "");

  // GetMainFrame gives the top frame with its context handle and the URL the fake page's tree
  // gives M.
  const FrameRecord main = session_.GetMainFrame();
  EXPECT_EQ(main.frameKey, "M+-*/");
  EXPECT_EQ(main.parentId, "");
  EXPECT_EQ(main.contextHandle, "1+-*/");
  EXPECT_EQ(main.url, "https://example.com/");
}

TEST_F(Frames, FrameOfThePageTreeAlsoReadThroughItsSessionGetsTheSessionsContext) {
  Connect(session_);
  SetTree("", FrameNode("M", "", {FrameNode("F", "M")}));
  SetTree("S", FrameNode("F", "M", {FrameNode("G", "F")}));
  ListTargets({IframeTarget("F", "AB12")});
  SeedContext("M", "", 1);
  SeedContext("F", "S", 2);
  std::vector<FrameRecord> frames;
  ASSERT_EQ(session_.ListFrames(frames), 4);
  EXPECT_EQ(Keys(frames), (Strings{"M+-*/", "F+-*/", "G+-*/S", "F+-*/S"}));
  EXPECT_EQ(frames[1].contextHandle, "2+-*/S");  // the first record of F
  // The session's own record of F gets no handle.
  EXPECT_EQ(frames[3].contextHandle, "");
  EXPECT_EQ(frames[2].parentId, "F+-*/");
  EXPECT_EQ(frames[3].parentId, "M+-*/");
  // SessionIdOfFrameKey maps a frame key of this page to the session hosting that frame. Text
  // after the frame id does not change the answer; another page key or an unknown frame gives an
  // empty id.
  EXPECT_EQ(SessionIdOfFrameKey("F+-*/", pageKey_), "S");
  EXPECT_EQ(SessionIdOfFrameKey("F+-*/whatever", pageKey_), "S");
  EXPECT_EQ(SessionIdOfFrameKey("F+-*/", pageKey_ + 1), "");
  EXPECT_EQ(SessionIdOfFrameKey("Q+-*/", pageKey_), "");
}

// Whatever the failure, both listings empty the list they are given and return 0, and the main
// frame comes back with no key, URL or context.
TEST_F(Frames, UnreadPageTreeListsNothing) {
  Connect(session_);
  SeedContext("M", "", 1);
  struct Case {
    std::string name;
    PeerAnswer answer;
  };
  // An error answer parses, but carries no frame: no phantom main frame.
  for (const Case& c : {Case{"unanswered", PeerAnswer::None()}, Case{"error", PeerAnswer::Error()},
                        Case{"no tree", PeerAnswer::Result()}}) {
    SCOPED_TRACE(c.name);
    // The responder is removed so that the scripted answer decides what Page.getFrameTree gets.
    peer_.SetResponder(nullptr);
    peer_.Script("Page.getFrameTree", c.answer, 3);
    peer_.ClearHttpRequests();
    // A stale record shows that a failed listing still empties the list.
    std::vector<FrameRecord> frames(1);
    EXPECT_EQ(session_.ListFrames(frames), 0);
    EXPECT_TRUE(frames.empty());
    frames.resize(1);
    EXPECT_EQ(session_.ListFrameTree(frames), 0);
    EXPECT_TRUE(frames.empty());
    const FrameRecord main = session_.GetMainFrame();
    EXPECT_EQ(main.frameKey + main.url + main.contextHandle, "");
    EXPECT_TRUE(peer_.HttpRequests().empty());  // no target list without a page tree
  }
}

// S9 has a context row for F but no tree, so asking it fails. The page's two frames are still
// listed, and asking S9 directly returns 0 and empties the list.
TEST_F(Frames, ChildSessionWithoutAnswerLeavesThePageFrames) {
  Connect(session_);
  SetTree("", FrameNode("M", "", {FrameNode("F", "M")}));
  ListTargets({IframeTarget("F", "AB12")});
  SeedContext("F", "S9", 2);  // S9 has no tree: an error answer
  std::vector<FrameRecord> frames;
  EXPECT_EQ(session_.ListFrames(frames), 2);
  EXPECT_EQ(Keys(frames), (Strings{"M+-*/", "F+-*/"}));
  std::vector<FrameRecord> sessionFrames(1);
  EXPECT_EQ(session_.ListSessionFrameTree(sessionFrames, frames[1]), 0);
  EXPECT_TRUE(sessionFrames.empty());
}

// Only the first record of each frame gets a handle, taken from this page's latest row: F1's
// second row, in S, wins over its first. The row for F2 belongs to another page key and is
// ignored, and F3, with no row, keeps the handle it had. Nothing is sent to the browser.
TEST_F(Frames, AttachingContextsTakesThisPagesLatestRowForTheFirstRecordOfAFrame) {
  Connect(session_);
  SeedContext("F1", "", 1);
  SeedContext("F1", "S", 2);  // later: wins
  SeedContext("F2", "", 3, pageKey_ + 1);
  std::vector<FrameRecord> frames(4);
  frames[0].frameKey = "F1+-*/";
  frames[1].frameKey = "F1+-*/S";
  frames[2].frameKey = "F2+-*/";
  frames[3].frameKey = "F3+-*/";
  frames[3].contextHandle = "9+-*/";
  session_.AttachFrameContexts(frames);
  EXPECT_EQ(frames[0].contextHandle, "2+-*/S");
  EXPECT_EQ(frames[1].contextHandle, "");
  EXPECT_EQ(frames[2].contextHandle, "");
  EXPECT_EQ(frames[3].contextHandle, "9+-*/");
  EXPECT_TRUE(peer_.Messages().empty());
}

TEST_F(Frames, ContextLookupsFindTheFrameAsSoonAsItHasAContext) {
  Connect(session_);
  SetUpNestedPage();
  for (const int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    peer_.ClearMessages();
    EXPECT_EQ(session_.GetFrameContextByIndex(index, 0, 0), "1+-*/");
    EXPECT_EQ(peer_.Methods(), (Strings{"Page.getFrameTree", "Page.getFrameTree"}));
  }
  EXPECT_EQ(session_.GetFrameContextByIndex(7), "6+-*/S1");
  // The URL part matches X1's URL from S1's tree.
  EXPECT_EQ(session_.GetFrameContextByNameOrUrl("localhost/x1", ""), "7+-*/S1");

  // Waiting for a complete document: the ready state decides.
  SetReadyState(4, "loading");
  // Context 4 is A2's, so waiting for a complete document gives A2 nothing within 300 ms, while A1
  // is found.
  EXPECT_EQ(session_.GetFrameContextByIndex(3, 1, 300), "");
  EXPECT_EQ(session_.GetFrameContextByIndex(2, 1, 300), "3+-*/");

  const auto start = Clock::now();
  // No frame has index 9, so the call waits out the whole 600 ms before answering empty.
  EXPECT_EQ(session_.GetFrameContextByIndex(9, 0, 600), "");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
  // The match is case-sensitive, so "EXAMPLE" never finds the main frame's example.com URL.
  EXPECT_EQ(session_.GetFrameContextByNameOrUrl("EXAMPLE", "", 0, 300), "");

  // Nothing to look for, or no such place: nothing is asked.
  peer_.ClearMessages();
  EXPECT_EQ(session_.GetFrameContextByNameOrUrl("", ""), "");
  EXPECT_EQ(session_.GetFrameContextByIndex(-1), "");
  FrameRecord kept;
  kept.name = "kept";
  EXPECT_FALSE(session_.WaitForFrameByNameOrUrl("", "", kept));
  EXPECT_FALSE(session_.WaitForFrameByIndex(-1, kept));
  // The record passed in is left untouched when there is nothing to wait for.
  EXPECT_EQ(kept.name, "kept");
  EXPECT_TRUE(peer_.Messages().empty());
}

// The wait pauses before its first look, so the first message reaches the peer at least 450 ms
// after the start, and that one look still happens though the 300 ms limit has passed.
TEST_F(Frames, WaitByIndexLooksAfterItsFirstPause) {
  Connect(session_);
  SetUpNestedPage();
  FrameRecord frame;
  const auto start = Clock::now();
  EXPECT_TRUE(session_.WaitForFrameByIndex(2, frame, 300));  // one look despite the short time
  EXPECT_EQ(frame.frameKey, "A1+-*/");
  EXPECT_EQ(frame.contextHandle, "3+-*/");
  const std::vector<Arrival> arrivals = Arrivals();
  ASSERT_FALSE(arrivals.empty());
  EXPECT_GE(arrivals[0].at - start, std::chrono::milliseconds(450));

  // A frame that stays loading: false at the time-out, the record kept.
  SetReadyState(4, "loading");
  frame = FrameRecord();
  // A2 is found but stays loading, so the call fails at 800 ms yet leaves A2's record in the
  // argument.
  EXPECT_FALSE(session_.WaitForFrameByIndex(3, frame, 800));
  EXPECT_EQ(frame.frameKey, "A2+-*/");
}

TEST_F(Frames, PageControllerLooksFirstAndThenWaits) {
  Connect(session_);
  // The shared pacing check expects a name wait by PageController to look at once, before any
  // pause, unlike the index wait above.
  ExpectNameWaitPacing(session_, FramePollPacing::kLookThenWait);
}

// Resources are appended after what the vector holds: the page's tree, children before parents,
// then one read per context row of a child session. S1, hosting X and X1, is read twice, and S2,
// which never answers, adds nothing; one kept entry plus two from each of three answers gives 7.
TEST_F(Frames, ResourcesOfThePageThenOfEachChildSessionAreAppended) {
  Connect(session_);
  SeedContext("M", "", 1);
  SeedContext("X", "S1", 2);
  SeedContext("X1", "S1", 3);  // a session hosting two frames is asked twice
  SeedContext("Y", "S2", 4);   // never answers
  const auto resource = [](std::string url, std::string size) {
    return R"({"url":")" + url +
           R"(","type":"Script","mimeType":"text/javascript","contentSize":)" + size + "}";
  };
  const auto node = [](std::string id, std::string resources, std::string children = "") {
    return R"({"frame":{"id":")" + id + R"("},"resources":[)" + resources + "]" +
           (children.empty() ? "" : R"(,"childFrames":[)" + children + "]") + "}";
  };
  peer_.SetResponder([&](const testsupport::PeerMessage& message) -> std::optional<PeerAnswer> {
    if (message.method != "Page.getResourceTree") return std::nullopt;
    if (message.sessionId == "S2") return PeerAnswer::None();
    const std::string tree =
        message.sessionId.empty()
            ? node("M", resource("m.js", "4294967301"), node("A", resource("a.js", "12")))
            : node("X", resource("x.js", "1.5e3"), node("X1", resource("x1.js", "7")));
    return PeerAnswer::Result(R"({"frameTree":)" + tree + "}");
  });
  std::vector<ResourceRecord> resources(1);
  resources[0].url = "kept";
  EXPECT_EQ(session_.GetResourceTree(resources), 7);
  Strings read;
  for (const ResourceRecord& r : resources)
    read.push_back(r.frameKey + " " + r.url + " " + std::to_string(r.contentSize));
  // The size 4294967301 comes back as 5, that is 4294967301 minus 2^32, and "1.5e3" is read as
  // 1500; the kept entry stays first with no frame key.
  EXPECT_EQ(read, (Strings{" kept 0", "A+-*/ a.js 12", "M+-*/ m.js 5", "X1+-*/S1 x1.js 7",
                           "X+-*/S1 x.js 1500", "X1+-*/S1 x1.js 7", "X+-*/S1 x.js 1500"}));
  EXPECT_EQ(resources[1].type, "Script");
  EXPECT_EQ(resources[1].mimeType, "text/javascript");
  EXPECT_EQ(peer_.WithoutIds(kTarget),
            (Strings{R"({"method":"Page.getResourceTree"})",
                     R"({"sessionId":"S1","method":"Page.getResourceTree"})",
                     R"({"sessionId":"S1","method":"Page.getResourceTree"})",
                     R"({"sessionId":"S2","method":"Page.getResourceTree"})"}));
  // A controller bound to no page adds nothing, so the count stays 7.
  PageController unbound;
  EXPECT_EQ(unbound.GetResourceTree(resources), 7);
}

}  // namespace
}  // namespace page::testing

// The hook script and the socket scripts, run in the JavaScript engine over a
// stand-in WebSocket that records what the page would put on the wire and
// delivers messages the way a browser does.
#include "page/web_socket_hook_scripts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/scriptjson/script_engine.h"
#include "platform/codepage.h"

namespace page {
namespace {

// A browser-like WebSocket: sends are recorded in "sent", listeners are
// called in the order they were added, "receive" delivers a message event.
constexpr char kStandIn[] = R"(
var window = this;
var consoleLines = [];
var console = {log: function (x) { consoleLines.push(x); }};
var MessageEvent = function () {};
var j = 'page j', len = 'page len';
var WebSocket = function (url, protocols) {
  this.url = url; this.protocols = protocols; this.binaryType = 'blob'; this.readyState = 1;
  this.sent = []; this.listeners = [];
};
WebSocket.CONNECTING = 0; WebSocket.OPEN = 1; WebSocket.CLOSING = 2; WebSocket.CLOSED = 3;
WebSocket.prototype.send = function (data) { this.sent.push(data); };
WebSocket.prototype.addEventListener = function (type, listener) {
  for (var i = 0; i < this.listeners.length; i++)
    if (this.listeners[i].type === type && this.listeners[i].listener === listener) return;
  this.listeners.push({type: type, listener: listener});
};
WebSocket.prototype.removeEventListener = function (type, listener) {
  for (var i = 0; i < this.listeners.length; i++)
    if (this.listeners[i].type === type && this.listeners[i].listener === listener) {
      this.listeners.splice(i, 1);
      return;
    }
};
WebSocket.prototype.receive = function (data) {
  var copy = this.listeners.slice(0), event = {type: 'message', data: data};
  for (var i = 0; i < copy.length; i++)
    if (copy[i].type === 'message') copy[i].listener.call(this, event);
};
var BrowserWebSocket = WebSocket;
var got = [];
function keep(e) { got.push(e.data); }
)";

class WebSocketHookEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = foundation::ScriptEngine::Create();
    ASSERT_TRUE(engine_);
    Run(kStandIn, true);
    // The hook text is in code page 936, so Run converts it to UTF-8 before evaluation.
    Run(kWebSocketHookScript);
    Run("var a = new WebSocket('ws://h/a'), b = new WebSocket('ws://h/b', ['p']);");
  }

  // Runs a script of the program's (code page 936 unless `isUtf8`); its value.
  foundation::ScriptValue Run(std::string_view script, bool isUtf8 = false) {
    const std::string utf8 = isUtf8 ? std::string(script) : platform::GbkToUtf8(script);
    foundation::ScriptValue value = engine_->Eval(utf8);
    // A failed evaluation is reported with the engine's message and the script, but the test goes
    // on and the failed value is still returned.
    EXPECT_TRUE(value.ok) << value.error.message << "\n" << utf8;
    return value;
  }
  // Evaluates the expression unconverted and without checking that it succeeded, returning the
  // value's UTF-16 text.
  std::u16string Text(std::string_view expression) {
    return engine_->Eval(std::string(expression)).text;
  }
  // What socket `a` sent last, as text.
  std::u16string LastSent() { return Text("String(a.sent[a.sent.length - 1])"); }

  std::shared_ptr<foundation::ScriptEngine> engine_;
};

TEST_F(WebSocketHookEngine, SocketsAreNumberedAndListedInOrder) {
  EXPECT_EQ(Text("consoleLines.join()"), u"\u6CE8\u5165Kestrom_WS_SZ");  // 注入
  // A second run in the same document changes nothing.
  Run(kWebSocketHookScript);
  Run("var c = new WebSocket('ws://h/c');");
  // Numbering goes on at 3 for the socket made after the second hook run, so that run did not
  // restart the count.
  EXPECT_EQ(Text("[a.Kestrom_WS_ID, b.Kestrom_WS_ID, c.Kestrom_WS_ID].join()"), u"1,2,3");
  EXPECT_EQ(Text("String(b.protocols)"), u"p");
  // The page still works with the browser's sockets and names.
  EXPECT_EQ(Text("String(a instanceof BrowserWebSocket && a instanceof WebSocket)"), u"true");
  EXPECT_EQ(Text("String(WebSocket.OPEN)"), u"1");

  const foundation::ScriptValue list = Run(ListHookedSocketsScript());
  // The list comes back as UTF-16 text and is converted to UTF-8 before parsing; entries arrive in
  // creation order.
  const auto sockets = ReadHookedSocketList(platform::FromWide(list.text, platform::kCodePageUtf8));
  ASSERT_EQ(sockets.size(), 3u);
  EXPECT_EQ(sockets[0].id, 1);
  EXPECT_EQ(sockets[0].url, "ws://h/a");
  EXPECT_EQ(sockets[0].binaryType, "blob");
  EXPECT_EQ(sockets[0].readyState, 1);
  EXPECT_EQ(sockets[2].id, 3);

  // Reading the answer fills the fields of a struct whose id already names the socket asked about.
  HookedSocketInfo info{2, "", 0, ""};
  const foundation::ScriptValue one = Run(GetHookedSocketInfoScript(2));
  ASSERT_TRUE(ReadHookedSocketInfo(platform::FromWide(one.text, platform::kCodePageUtf8), info));
  EXPECT_EQ(info.url, "ws://h/b");
  // For an unknown number the page answers "{}", and reading that still succeeds while resetting
  // the stale url and readyState to empty and 0.
  HookedSocketInfo unknown{9, "stale", 3, "stale"};
  const foundation::ScriptValue none = Run(GetHookedSocketInfoScript(9));
  EXPECT_EQ(none.text, u"{}");
  ASSERT_TRUE(ReadHookedSocketInfo("{}", unknown));
  EXPECT_EQ(unknown.url, "");
  EXPECT_EQ(unknown.readyState, 0);
  // The page's globals of the loops' names are its own.
  EXPECT_EQ(Text("j + ',' + len"), u"page j,page len");
}

TEST_F(WebSocketHookEngine, SentTextArrivesAsTheCallerWroteIt) {
  struct Case {
    const char* name;
    std::string text;
    bool isUtf8;
    std::u16string sent;
  };
  // Texts are code page 936 unless isUtf8; escape sequences such as backslash t arrive as their
  // two characters, CR LF becomes LF while a lone CR stays, and U+2028, which older JavaScript
  // forbids inside string literals, still arrives intact.
  const Case cases[] = {
      {"apostrophe", "it's", false, u"it's"},
      {"backslash t", "a\\tb", false, u"a\\tb"},
      {"backslash n", "a\\nb", false, u"a\\nb"},
      {"lone LF", "a\nb", false, u"a\nb"},
      {"CR LF", "a\r\nb", false, u"a\nb"},
      {"lone CR", "a\rb", false, u"a\rb"},
      {"line separator", "a\xE2\x80\xA8z", true, u"a\u2028z"},
      {"trail byte 5C", "\xD5\x5C'", false, u"\u8AA0'"},  // 誠'
      {"breakout", "'); window.broken = 1; ('", false, u"'); window.broken = 1; ('"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Run(SendHookedSocketTextScript(c.text, 1, c.isUtf8)).truth);
    EXPECT_EQ(LastSent(), c.sent);
  }
  // The breakout text stayed data: its assignment never ran, and only socket 1 was addressed, so b
  // sent nothing.
  EXPECT_EQ(Text("typeof window.broken"), u"undefined");
  EXPECT_EQ(Text("String(b.sent.length)"), u"0");
  // No socket of that number.
  EXPECT_FALSE(Run(SendHookedSocketTextScript("x", 7)).truth);
}

TEST_F(WebSocketHookEngine, BytesAndScriptDataAreSentAsGiven) {
  // Bytes go to socket 2 as an ArrayBuffer whose Uint8Array view holds them in order; an empty
  // list still sends a zero-length buffer.
  EXPECT_TRUE(Run(SendHookedSocketBytesScript({1, 2, 255}, 2)).truth);
  EXPECT_EQ(
      Text("var v = new Uint8Array(b.sent[0]); v.length + ':' + Array.prototype.join.call(v)"),
      u"3:1,2,255");
  EXPECT_TRUE(Run(SendHookedSocketBytesScript({}, 2)).truth);
  EXPECT_EQ(Text("String(b.sent[1].byteLength)"), u"0");

  // The caller's code runs with a local data variable, and whatever it leaves in data is sent,
  // here "made 2".
  EXPECT_TRUE(Run(SendHookedSocketScriptDataScript("data = 'made ' + (1 + 1);", 1)).truth);
  EXPECT_EQ(LastSent(), u"made 2");
}

TEST_F(WebSocketHookEngine, RulesRewriteByKindDirectionAndSocket) {
  // Adds or removes one rule through the rule script, passing 0 for the value the script stores as
  // FX; the result is the script's truth.
  const auto rule = [&](RuleChange change, std::string_view pattern, std::string_view replacement,
                        int32_t kind, SocketDirection direction, int32_t socket = 1) {
    return Run(SocketRewriteRuleScript(change, pattern, replacement, 0, kind, direction, socket))
        .truth;
  };
  // Sends through a's own send, as a page would; the text is placed inside a single-quoted
  // literal, so these texts hold no apostrophe.
  const auto sent = [&](const char* text) {
    Run(std::string("a.send('") + text + "');");
    return LastSent();
  };
  struct Case {
    const char* name;
    std::string pattern;
    std::string replacement;
    int32_t kind;
    const char* text;
    std::u16string sent;
  };
  // Kind 1 replaces the first match and kind 2 every match of the pattern read as a regular
  // expression, while kind 3 reads it as /body/flags; no literal form, an unknown kind, an invalid
  // expression or invalid flags all leave the text unchanged with no error.
  const Case cases[] = {
      {"first match", "a", "b", 1, "banana", u"bbnana"},
      {"every match", "a", "b", 2, "banana", u"bbnbnb"},
      {"literal with flags", "/A/gi", "o", 3, "banana", u"bonono"},
      {"slash in a pattern", "a/b", "-", 2, "xa/bya/b", u"x-y-"},
      {"pattern is no code", "/;window.broken=1;//", "-", 1, "x/;window.broken=1;//", u"x-"},
      {"escapes reach the pattern", "\\d+", "#", 2, "a1b22", u"a#b#"},
      {"apostrophe in the replacement", "x", "it's", 1, "x", u"it's"},
      {"no literal form", "abc", "-", 3, "abc", u"abc"},
      {"unknown kind", "a", "b", 4, "banana", u"banana"},
      {"no valid expression", "a(", "-", 2, "a(b", u"a(b"},
      {"no valid flags", "/a/q", "-", 3, "banana", u"banana"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(rule(RuleChange::kAdd, c.pattern, c.replacement, c.kind, SocketDirection::kSend));
    EXPECT_EQ(sent(c.text), c.sent);
    ASSERT_TRUE(
        rule(RuleChange::kRemove, c.pattern, c.replacement, c.kind, SocketDirection::kSend));
    // After removal the rule no longer applies, so the ASCII text widened character by character
    // is what arrives.
    EXPECT_EQ(sent(c.text),
              std::u16string(c.text, c.text + std::char_traits<char>::length(c.text)));
  }
  // A pattern that looks like code is only matched, never run.
  EXPECT_EQ(Text("typeof window.broken"), u"undefined");

  // Added twice, kept once; a receive rule and another socket's rule leave
  // the sent data alone.
  ASSERT_TRUE(rule(RuleChange::kAdd, "a", "b", 2, SocketDirection::kSend));
  ASSERT_TRUE(rule(RuleChange::kAdd, "a", "b", 2, SocketDirection::kSend));
  ASSERT_TRUE(rule(RuleChange::kAdd, "n", "N", 2, SocketDirection::kReceive));
  ASSERT_TRUE(rule(RuleChange::kAdd, "b", "c", 2, SocketDirection::kSend, 2));
  // Three rules remain, because the duplicate send rule was not added again.
  EXPECT_EQ(Text("String(Kestrom_WS_GZ.length)"), u"3");
  // Only a's send rule applies: "banana" becomes "bbnbnb", and neither the receive rule's n to N
  // nor socket 2's b to c takes effect.
  EXPECT_EQ(sent("banana"), u"bbnbnb");
  // Binary data is not rewritten.
  Run("a.send(new ArrayBuffer(2));");
  EXPECT_EQ(Text("String(a.sent[a.sent.length - 1].byteLength)"), u"2");
  // The rule scripts declare j and len with var inside their own function, so the page's globals
  // of those names keep their values.
  EXPECT_EQ(Text("j + ',' + len"), u"page j,page len");
}

// A rule's pattern and replacement reach the page as the caller wrote them.
TEST_F(WebSocketHookEngine, RuleTextsKeepEveryCharacter) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string replacement;
    bool isUtf8;
    const char* pageText;  // a literal of the page's own script
    std::u16string sent;
  };
  const Case cases[] = {
      {"apostrophe in a pattern", "it's", "X", false, "'it\\'s it\\'s'", u"X X"},
      {"trail byte 5C in a pattern", "\xD5\x5C", "b", false, "'\\u8aa0a'", u"ba"},
      {"lone LF in a pattern", "a\nb", "-", false, "'a\\nb'", u"-"},
      {"CR LF in a pattern", "a\r\nb", "-", false, "'a\\nb'", u"-"},
      {"backslash t in a replacement", "a", "\\t", false, "'ab'", u"\\tb"},
      {"CR LF in a replacement", "a", "x\r\ny", false, "'ab'", u"x\nyb"},
      {"line separator in a replacement", "a", "\xE2\x80\xA8", true, "'ab'", u"\u2028b"},
      {"trail byte 5C in a replacement", "a", "\xD5\x5C'", false, "'ab'", u"\u8AA0'b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind 2 replaces every match, and the rule is for socket 1's sends.
    ASSERT_TRUE(Run(SocketRewriteRuleScript(RuleChange::kAdd, c.pattern, c.replacement, 0, 2,
                                            SocketDirection::kSend, 1, c.isUtf8))
                    .truth);
    Run(std::string("a.send(") + c.pageText + ");", true);
    EXPECT_EQ(LastSent(), c.sent);
    // Removed by the same texts: the stored rule holds exactly them.
    ASSERT_TRUE(Run(SocketRewriteRuleScript(RuleChange::kRemove, c.pattern, c.replacement, 0, 2,
                                            SocketDirection::kSend, 1, c.isUtf8))
                    .truth);
    EXPECT_EQ(Text("String(Kestrom_WS_GZ.length)"), u"0");
  }
}

// Filter first, then rule: the filter turns "f" into "f!" and the rule turns "!" into "?", giving
// "f?"; in the other order the rule would find no "!" and "f!" would be sent.
TEST_F(WebSocketHookEngine, FiltersChangeDataBeforeTheRules) {
  ASSERT_TRUE(
      Run(SocketRewriteRuleScript(RuleChange::kAdd, "!", "?", 0, 1, SocketDirection::kSend, 1)).ok);
  Run(SocketFilterFunctionScript("data = data + '!';", SocketDirection::kSend, 1));
  Run("a.send('f');");
  EXPECT_EQ(LastSent(), u"f?");
  // Empty code stores null in place of socket 1's send filter, which switches it off; the "!" rule
  // remains, but "g" has nothing for it to replace.
  Run(SocketFilterFunctionScript("", SocketDirection::kSend, 1));
  EXPECT_EQ(Text("String(window.Kestrom_WSFun_FS_1)"), u"null");
  Run("a.send('g');");
  EXPECT_EQ(LastSent(), u"g");
}

TEST_F(WebSocketHookEngine, OnmessageHoldsOneHandler) {
  Run(SocketRewriteRuleScript(RuleChange::kAdd, "x", "y", 0, 2, SocketDirection::kReceive, 1));
  Run(SocketRewriteRuleScript(RuleChange::kAdd, "1", "2", 0, 2, SocketDirection::kSend, 1));
  // Receive rules apply to data given to onmessage, so "x1" arrives as "y1" with this bound to a,
  // while the send rule 1 to 2 leaves received data alone; a new assignment replaces the old
  // handler, so first gets only "y1".
  Run("var first = [], second = [];"
      "a.onmessage = function (e) { first.push(e.data + (this === a)); };"
      "a.receive('x1');"
      "a.onmessage = function (e) { second.push(e.data); };"
      "a.receive('x2');");
  EXPECT_EQ(Text("first.join('|') + ';' + second.join('|')"), u"y1true;y2");
  EXPECT_EQ(Text("String(a.onmessage === undefined || a.onmessage === null)"), u"false");

  Run(SocketFilterFunctionScript("got.push('filter ' + data);", SocketDirection::kReceive, 1));
  Run("a.onmessage = keep; a.receive('');");
  // An empty text arrives as null; the filter sees it, no rule runs on it.
  EXPECT_EQ(Text("got.length + ' ' + got[0] + ' ' + got[1]"), u"2 filter null null");

  Run("a.onmessage = null; a.receive('x3');");
  EXPECT_EQ(Text("String(a.onmessage) + ' ' + got.length + ' ' + a.listeners.length"), u"null 2 0");
}

TEST_F(WebSocketHookEngine, MessageListenersGetTheEventWithoutRules) {
  Run(SocketRewriteRuleScript(RuleChange::kAdd, "x", "y", 0, 2, SocketDirection::kReceive, 1));
  // Listeners added with addEventListener get the event untouched by the receive rule, so "x1"
  // arrives as written, and only once despite two adds; "drop" is withheld while wsHook.after
  // returns null for it, and "x2" comes after keep was removed.
  Run("a.addEventListener('message', keep); a.addEventListener('message', keep);"
      "a.receive('x1');"
      "wsHook.after = function (e) { return e.data === 'drop' ? null : e; };"
      "a.receive('drop');"
      "wsHook.resetHooks();"
      "a.removeEventListener('message', keep);"
      "a.receive('x2');");
  EXPECT_EQ(Text("got.join('|')"), u"x1");
}

TEST(WebSocketHookScript, PageScriptTexts) {
  // Filter scripts assign a window property named by direction and socket number, wrapping the
  // code so that it returns data; empty code assigns null.
  EXPECT_EQ(SocketFilterFunctionScript("data+=1;", SocketDirection::kReceive, 3),
            "window['Kestrom_WSFun_JS_3']=function(data){data+=1;return data;}");
  EXPECT_EQ(SocketFilterFunctionScript("", SocketDirection::kSend, 12),
            "window['Kestrom_WSFun_FS_12']=null;");
  // Values are placed once: a "%s" in the caller's code stays as it is.
  const std::string data = SendHookedSocketScriptDataScript("data='%s%d';", 4);
  // The data script opens with a local data variable followed by the caller's code verbatim, with
  // CR LF line ends.
  EXPECT_TRUE(data.starts_with("(function () {\r\n\tvar data;\r\n\tdata='%s%d';\r\n")) << data;
  EXPECT_NE(data.find("var hookSockId=4;"), std::string::npos);
  // Bytes are written as a JavaScript array literal.
  EXPECT_NE(SendHookedSocketBytesScript({0, 17, 255}, 2).find("var hookSockData = [0,17,255];"),
            std::string::npos);
  // The rule scripts as the page has always been sent them, with their
  // comments in code page 936 and the loop variables declared.
  EXPECT_EQ(
      SocketRewriteRuleScript(RuleChange::kAdd, "a'b", "\xD5\x5C", 7, 2, SocketDirection::kSend, 5),
      "(function () {\r\n"
      "\tif (typeof Kestrom_WS_GZ !== 'undefined') {\r\n"
      "\t\tvar NR =  'a\\'b'; //\xB9\xE6\xD4\xF2\xC4\xDA\xC8\xDD\r\n"
      "\t\tvar TH =  '\\u8aa0'; //\xD3\xC3\xD3\xDA\xCC\xE6\xBB\xBB\xB5\xC4\xCE\xC4\xB1\xBE\r\n"
      "\t\tvar FX =  7; //\xB7\xC5\xD0\xD0\xC0\xE0\xD0\xCD\r\n"
      "\t\tvar GZ =  2; //\xB9\xE6\xD4\xF2\xC0\xE0\xD0\xCD\r\n"
      "\t\tvar JS =  false; //\xBD\xD3\xCA\xD5\xCA\xB1\xD6\xB4\xD0\xD0\r\n"
      "\t\tvar ID =  5; //ws\xB6\xD4\xCF\xF3id\r\n"
      "\t\tvar hookFound=false;\r\n"
      "\t\tfor (var j = 0, len = Kestrom_WS_GZ.length; j < len; j++) {\r\n"
      "\t\t\tif (Kestrom_WS_GZ[j].NR == NR && Kestrom_WS_GZ[j].TH == TH && Kestrom_WS_GZ[j].FX == "
      "FX && Kestrom_WS_GZ[j].GZ == GZ && Kestrom_WS_GZ[j].JS == JS && Kestrom_WS_GZ[j].ID == ID) "
      "{\r\n"
      "\t\t\t\thookFound=true;\r\n"
      "\t\t\t\tbreak;\r\n"
      "\t\t\t}\r\n"
      "\r\n"
      "\t\t}\r\n"
      "\t\tif(hookFound==false){\r\n"
      "\t\t\tKestrom_WS_GZ.push({'NR':NR,'TH':TH,'FX':FX,JS:JS,'ID':ID,'GZ':GZ});\r\n"
      "\t\t}\r\n"
      "\t\treturn true;\r\n"
      "\t}\r\n"
      "})();");
  // The remove script splices the first stored rule equal in all six fields; JS is true for a
  // receive rule, and unlike the add script it ends with CR LF.
  EXPECT_EQ(
      SocketRewriteRuleScript(RuleChange::kRemove, "x", "y", 0, 3, SocketDirection::kReceive, 1),
      "(function () {\r\n"
      "\tif (typeof Kestrom_WS_GZ !== 'undefined') {\r\n"
      "\t\tvar NR =  'x'; //\xB9\xE6\xD4\xF2\xC4\xDA\xC8\xDD\r\n"
      "\t\tvar TH =  'y'; //\xD3\xC3\xD3\xDA\xCC\xE6\xBB\xBB\xB5\xC4\xCE\xC4\xB1\xBE\r\n"
      "\t\tvar FX =  0; //\xB7\xC5\xD0\xD0\xC0\xE0\xD0\xCD\r\n"
      "\t\tvar GZ =  3; //\xB9\xE6\xD4\xF2\xC0\xE0\xD0\xCD\r\n"
      "\t\tvar JS =  true; //\xBD\xD3\xCA\xD5\xCA\xB1\xD6\xB4\xD0\xD0\r\n"
      "\t\tvar ID =  1; //ws\xB6\xD4\xCF\xF3id\r\n"
      "\t\tfor (var j = 0, len = Kestrom_WS_GZ.length; j < len; j++) {\r\n"
      "\t\t\tif (Kestrom_WS_GZ[j].NR == NR && Kestrom_WS_GZ[j].TH == TH && Kestrom_WS_GZ[j].FX == "
      "FX && Kestrom_WS_GZ[j].GZ == GZ && Kestrom_WS_GZ[j].JS == JS && Kestrom_WS_GZ[j].ID == ID) "
      "{\r\n"
      "\t\t\t\tKestrom_WS_GZ.splice(j,1);\r\n"
      "\t\t\t\tbreak;\r\n"
      "\t\t\t}\r\n"
      "\r\n"
      "\t\t}\r\n"
      "\t\treturn true;\r\n"
      "\t}\r\n"
      "})();\r\n");
  // The hook's lines end in CR LF.
  EXPECT_TRUE(kWebSocketHookScript.starts_with("if(typeof Kestrom_WS_SZ==='undefined'){\r\n"));
  EXPECT_TRUE(kWebSocketHookScript.ends_with("})()\r\n}\r\n"));
}

TEST(WebSocketHookScript, AnswersThatAreNoList) {
  // Empty or non-JSON answers give an empty list.
  EXPECT_TRUE(ReadHookedSocketList("").empty());
  EXPECT_TRUE(ReadHookedSocketList("not json").empty());
  // Entries with an id of 0 or no id are dropped, and the kept url is converted from its UTF-16
  // escape into code page 936 bytes.
  const auto sockets = ReadHookedSocketList(
      R"({"zu":[{"Kestrom_WS_ID":0},{"Kestrom_WS_ID":2,"url":"ws://h/\u8aa0"},{"url":"x"}]})");
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].id, 2);
  EXPECT_EQ(sockets[0].url, "ws://h/\xD5\x5C");  // read into code page 936
  HookedSocketInfo socket{1, "arraybuffer", 1, "kept"};
  // Empty or malformed answers make reading fail and leave the struct's fields as they were.
  EXPECT_FALSE(ReadHookedSocketInfo("", socket));
  EXPECT_FALSE(ReadHookedSocketInfo("{", socket));
  EXPECT_EQ(socket.url, "kept");
}

}  // namespace
}  // namespace page

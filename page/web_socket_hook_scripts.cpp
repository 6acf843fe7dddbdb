/*
 * Builds the JavaScript that the page session evaluates for its WebSocket hook, and reads back the
 * JSON that those scripts return. Each short script is a fixed template whose %d and %s slots Fill
 * replaces in order. Caller text meant as data first passes through LiteralBody so it becomes a
 * single-quoted literal body, while caller code (the data script, a filter body) goes in as it is.
 * RuleTemplate joins a shared declaration block and search loop into an add or a remove script.
 * The two readers then map the list and info answers onto HookedSocketInfo.
 */
#include "page/web_socket_hook_scripts.h"

#include <initializer_list>

#include "foundation/json/json_document.h"
#include "foundation/script_literal.h"

namespace page {
namespace {

// Changes from the hook as first written: the rule loops keep "j" and "len" to
// themselves (they overwrote the page's globals of those names); rule
// expressions are made with RegExp from the pattern's text, never by running
// it, and a pattern that is no valid expression skips its rule instead of
// failing the page's send or message; "onmessage" is one listener holding the
// current handler, so assigning replaces it, null clears it and reading gives
// it back; a removed message listener stops getting messages; the replacement
// constructor keeps the browser's prototype and state numbers, so "instanceof
// WebSocket" and "WebSocket.OPEN" go on working in the page.
constexpr char kHookScriptText[] =
    "if(typeof Kestrom_WS_SZ==='undefined'){\r\n"
    "console.log('\xD7\xA2\xC8\xEB"  // 注入
    "Kestrom_WS_SZ');\r\n"
    "var Kestrom_WS_SZ=[];var Kestrom_WS_ID=1;var Kestrom_WS_GZ=[];var wsHook={};\r\n"
    "(function(){\r\n"
    "function MutableMessageEvent(o){\r\n"
    "this.bubbles=o.bubbles||false;\r\n"
    "this.cancelBubble=o.cancelBubble||false;\r\n"
    "this.cancelable=o.cancelable||false;\r\n"
    "this.currentTarget=o.currentTarget||null;\r\n"
    "this.data=o.data||null;\r\n"
    "this.defaultPrevented=o.defaultPrevented||false;\r\n"
    "this.eventPhase=o.eventPhase||0;\r\n"
    "this.lastEventId=o.lastEventId||'';\r\n"
    "this.origin=o.origin||'';\r\n"
    "this.path=o.path||new Array(0);\r\n"
    "this.ports=o.ports||new Array(0);\r\n"
    "this.returnValue=o.returnValue||true;\r\n"
    "this.source=o.source||null;\r\n"
    "this.srcElement=o.srcElement||null;\r\n"
    "this.target=o.target||null;\r\n"
    "this.timeStamp=o.timeStamp||null;\r\n"
    "this.type=o.type||'message';\r\n"
    "this.__proto__=o.__proto__||MessageEvent.__proto__;\r\n"
    "}\r\n"
    "var before=wsHook.before=function(data,url,wsObject){return data};\r\n"
    "var after=wsHook.after=function(e,url,wsObject){return e};\r\n"
    "var modifyUrl=wsHook.modifyUrl=function(url){return url};\r\n"
    "wsHook.resetHooks=function(){wsHook.before=before;wsHook.after=after;"
    "wsHook.modifyUrl=modifyUrl};\r\n"
    "function ruleExpression(rule){\r\n"
    "var text=String(rule.NR),last;\r\n"
    "if(rule.GZ==1)return new RegExp(text);\r\n"
    "if(rule.GZ==2)return new RegExp(text,'g');\r\n"
    "if(rule.GZ!=3)return null;\r\n"
    "last=text.lastIndexOf('/');\r\n"
    "if(text.charAt(0)!=='/'||last<1)return null;\r\n"
    "return new RegExp(text.substring(1,last),text.substring(last+1));\r\n"
    "}\r\n"
    "function applyRules(data,id,onReceive){\r\n"
    "var j,len,rule,expression;\r\n"
    "for(j=0,len=Kestrom_WS_GZ.length;j<len;j++){\r\n"
    "rule=Kestrom_WS_GZ[j];\r\n"
    "if(rule.ID!=id||rule.JS!=onReceive)continue;\r\n"
    "try{expression=ruleExpression(rule)}catch(error){expression=null}\r\n"
    "if(expression)data=data.replace(expression,rule.TH);\r\n"
    "}\r\n"
    "return data;\r\n"
    "}\r\n"
    "var _WS=WebSocket;\r\n"
    "WebSocket=function(url,protocols){\r\n"
    "var "
    "WSObject,_send,_addEventListener,_removeEventListener,wrapped=[],onmessageHandler=null;\r\n"
    "url=wsHook.modifyUrl(url)||url;\r\n"
    "this.url=url;\r\n"
    "this.protocols=protocols;\r\n"
    "if(!protocols){WSObject=new _WS(url)}else{WSObject=new _WS(url,protocols)}\r\n"
    "WSObject.Kestrom_WS_ID=Kestrom_WS_ID,Kestrom_WS_ID=Kestrom_WS_ID+1;\r\n"
    "_send=WSObject.send;\r\n"
    "WSObject.send=function(data){\r\n"
    "var filter=window['Kestrom_WSFun_FS_'+WSObject.Kestrom_WS_ID];\r\n"
    "if(typeof filter==='function')data=filter(data);\r\n"
    "if(typeof data==='string')data=applyRules(data,WSObject.Kestrom_WS_ID,false);\r\n"
    "arguments[0]=wsHook.before(data,WSObject.url)||data;\r\n"
    "return _send.apply(this,arguments);\r\n"
    "};\r\n"
    "function messageListener(listener,eventThis){\r\n"
    "var j;\r\n"
    "for(j=0;j<wrapped.length;j++){if(wrapped[j].listener===listener)return wrapped[j].wrapper}\r\n"
    "wrapped.push({listener:listener,wrapper:function(event){\r\n"
    "var e=wsHook.after(new MutableMessageEvent(event),WSObject.url,WSObject);\r\n"
    "if(e===null)return;\r\n"
    "return listener.call(eventThis,e);\r\n"
    "}});\r\n"
    "return wrapped[wrapped.length-1].wrapper;\r\n"
    "}\r\n"
    "_addEventListener=WSObject.addEventListener;\r\n"
    "_removeEventListener=WSObject.removeEventListener;\r\n"
    "WSObject.addEventListener=function(type,listener){\r\n"
    "if(type==='message'&&typeof listener==='function')"
    "arguments[1]=messageListener(listener,this);\r\n"
    "return _addEventListener.apply(this,arguments);\r\n"
    "};\r\n"
    "WSObject.removeEventListener=function(type,listener){\r\n"
    "if(type==='message'&&typeof listener==='function')"
    "arguments[1]=messageListener(listener,this);\r\n"
    "return _removeEventListener.apply(this,arguments);\r\n"
    "};\r\n"
    "function deliverToOnmessage(event){\r\n"
    "var e=wsHook.after(new MutableMessageEvent(event),WSObject.url,WSObject),filter;\r\n"
    "if(e===null||onmessageHandler===null)return;\r\n"
    "if(e.data!==undefined){\r\n"
    "filter=window['Kestrom_WSFun_JS_'+WSObject.Kestrom_WS_ID];\r\n"
    "if(typeof filter==='function')e.data=filter(e.data);\r\n"
    "if(typeof e.data==='string')e.data=applyRules(e.data,WSObject.Kestrom_WS_ID,true);\r\n"
    "}\r\n"
    "return onmessageHandler.call(WSObject,e);\r\n"
    "}\r\n"
    "Object.defineProperty(WSObject,'onmessage',{configurable:true,enumerable:true,\r\n"
    "get:function(){return onmessageHandler},\r\n"
    "set:function(handler){\r\n"
    "var listening=onmessageHandler!==null;\r\n"
    "onmessageHandler=typeof handler==='function'?handler:null;\r\n"
    "if(onmessageHandler!==null&&!listening)"
    "_addEventListener.call(WSObject,'message',deliverToOnmessage);\r\n"
    "if(onmessageHandler===null&&listening)"
    "_removeEventListener.call(WSObject,'message',deliverToOnmessage);\r\n"
    "}});\r\n"
    "Kestrom_WS_SZ.push(WSObject);return WSObject\r\n"
    "};\r\n"
    "WebSocket.prototype=_WS.prototype;\r\n"
    "WebSocket.CONNECTING=_WS.CONNECTING;WebSocket.OPEN=_WS.OPEN;"
    "WebSocket.CLOSING=_WS.CLOSING;WebSocket.CLOSED=_WS.CLOSED;\r\n"
    "})()\r\n"
    "}\r\n";

// The page scripts; %d and %s take their values in order, filled in one pass
// (a value is never scanned again). Comments in code page 936, as the page
// has always been sent them.
constexpr char kListTemplate[] =
    "(function () {\r\n"
    "\tif (typeof Kestrom_WS_SZ !== 'undefined') {\r\n"
    "\t\tvar ret = {};\r\n"
    "\t\tret.zu = [];\r\n"
    "\t\tfor (var j = 0, len = Kestrom_WS_SZ.length; j < len; j++) {\r\n"
    "\r\n"
    "\t\t\tret.zu.push({\r\n"
    "\t\t\t\t'Kestrom_WS_ID': Kestrom_WS_SZ[j].Kestrom_WS_ID,\r\n"
    "\t\t\t\t'binaryType': Kestrom_WS_SZ[j].binaryType,\r\n"
    "\t\t\t\t'readyState': Kestrom_WS_SZ[j].readyState,\r\n"
    "\t\t\t\t'url': Kestrom_WS_SZ[j].url\r\n"
    "\t\t\t});\r\n"
    "\t\t}\r\n"
    "\t\treturn (JSON.stringify(ret));\r\n"
    "\t}\r\n"
    "})();\r\n";

// Slot order is the socket number, then the literal body. The loop sends through the first socket
// with that number and answers true, or false when none matches; without "Kestrom_WS_SZ" the
// function returns undefined, which EvaluatesTrue treats as failure.
constexpr char kSendTextTemplate[] =
    "(function () {\r\n"
    "\tvar hookSockId=%d;\r\n"
    "\tvar hookSockData='%s';\r\n"
    "\tvar hookSent=false;\r\n"
    "\tif (typeof Kestrom_WS_SZ !== 'undefined') {\r\n"
    "\tfor(var j = 0,len=Kestrom_WS_SZ.length; j < len; j++) {\r\n"
    "    if(Kestrom_WS_SZ[j].Kestrom_WS_ID==hookSockId){\r\n"
    "\t\tKestrom_WS_SZ[j].send(hookSockData);\r\n"
    "\t\thookSent=true;\r\n"
    "\t\tbreak;\r\n"
    "\t}\r\n"
    "}\r\n"
    "\t\treturn (hookSent)\r\n"
    "\t}\r\n"
    "\r\n"
    "})();\r\n";

// The bytes arrive as a comma-separated list of decimal values inside an array literal. They are
// copied into an ArrayBuffer one byte at a time, so the socket is handed an ArrayBuffer rather
// than a string, and the send goes through the hook's wrapped send.
constexpr char kSendBytesTemplate[] =
    "(function () {\r\n"
    "\tvar hookSockId =  %d;\r\n"
    "\tvar hookSockData = [%s];\r\n"
    "\tvar hookSent = false;\r\n"
    "\tif (typeof Kestrom_WS_SZ !== 'undefined') {\r\n"
    "\t\tfor (var j = 0, len = Kestrom_WS_SZ.length; j < len; j++) {\r\n"
    "\t\t\tif (Kestrom_WS_SZ[j].Kestrom_WS_ID == hookSockId) {\r\n"
    "\t\t\t\t//\xCA\xC7\xCE\xD2\xC3\xC7\xD2\xAA\xB2\xD9\xD7\xF7\xB5\xC4\xB6\xD4\xCF\xF3\r\n"
    "\r\n"
    "\t\t\t\tvar buffer = new ArrayBuffer(hookSockData.length);//\xD7\xD6\xBD\xDA\xD7\xE9\xD7\xAA"
    "ArrayBuffer\r\n"
    "\t\t\t\tvar view = new DataView(buffer);\r\n"
    "\t\t\t\tfor (var i = 0; i < hookSockData.length; i++) {\r\n"
    "\t\t\t\t\tview.setUint8(i, hookSockData[i]);\r\n"
    "\t\t\t\t}\r\n"
    "console.log(buffer);\r\n"
    "\t\t\t\tKestrom_WS_SZ[j].send(buffer);\r\n"
    "\t\t\t\thookSent = true;\r\n"
    "\t\t\t\tbreak;\r\n"
    "\t\t\t}\r\n"
    "\t\t}\r\n"
    "\t\treturn (hookSent)\r\n"
    "\t}\r\n"
    "\r\n"
    "})();\r\n";

// The caller's code fills the first slot, ahead of the socket number, and must assign the
// function-local "data"; whatever it leaves there is what gets sent, even undefined.
constexpr char kSendScriptDataTemplate[] =
    "(function () {\r\n"
    "\tvar data;\r\n"
    "\t%s\r\n"
    "\tvar hookSockId=%d;\r\n"
    "\tvar hookSent=false;\r\n"
    "\tif (typeof Kestrom_WS_SZ !== 'undefined') {\r\n"
    "\tfor(var j = 0,len=Kestrom_WS_SZ.length; j < len; j++) {\r\n"
    "    if(Kestrom_WS_SZ[j].Kestrom_WS_ID==hookSockId){\r\n"
    "\t\tKestrom_WS_SZ[j].send(data);\r\n"
    "\t\thookSent=true;\r\n"
    "\t\tbreak;\r\n"
    "\t}\r\n"
    "}\r\n"
    "\t\treturn (hookSent)\r\n"
    "\t}\r\n"
    "\r\n"
    "})();";

// Answers a JSON object with the matching socket's binaryType, readyState and url, or "{}" when no
// socket has that number.
constexpr char kSocketInfoTemplate[] =
    "(function () {\r\n"
    "\tvar hookSockId=%d;\r\n"
    "\tvar ret={};\r\n"
    "\tif (typeof Kestrom_WS_SZ !== 'undefined') {\r\n"
    "\tfor(var j = 0,len=Kestrom_WS_SZ.length; j < len; j++) {\r\n"
    "    if(Kestrom_WS_SZ[j].Kestrom_WS_ID==hookSockId){\r\n"
    "\t\tret.binaryType=Kestrom_WS_SZ[j].binaryType;\r\n"
    "\t\tret.readyState=Kestrom_WS_SZ[j].readyState;\r\n"
    "\t\tret.url=Kestrom_WS_SZ[j].url;\r\n"
    "\t\tbreak;\r\n"
    "\t}\r\n"
    "}\r\n"
    "\t\treturn (JSON.stringify(ret));\r\n"
    "\t}\r\n"
    "\r\n"
    "})();\r\n";

// The rule scripts declare the rule, then look for an equal one: adding
// pushes it when there is none, removing splices the first.
constexpr char kRuleDeclarations[] =
    "(function () {\r\n"
    "\tif (typeof Kestrom_WS_GZ !== 'undefined') {\r\n"
    "\t\tvar NR =  '%s'; //\xB9\xE6\xD4\xF2\xC4\xDA\xC8\xDD\r\n"
    "\t\tvar TH =  '%s'; //\xD3\xC3\xD3\xDA\xCC\xE6\xBB\xBB\xB5\xC4\xCE\xC4\xB1\xBE\r\n"
    "\t\tvar FX =  %d; //\xB7\xC5\xD0\xD0\xC0\xE0\xD0\xCD\r\n"
    "\t\tvar GZ =  %d; //\xB9\xE6\xD4\xF2\xC0\xE0\xD0\xCD\r\n"
    "\t\tvar JS =  %s; //\xBD\xD3\xCA\xD5\xCA\xB1\xD6\xB4\xD0\xD0\r\n"
    "\t\tvar ID =  %d; //ws\xB6\xD4\xCF\xF3id\r\n";
// A stored rule counts as equal only when all six fields match under loose equality: pattern,
// replacement, pass type, kind, direction and socket number.
constexpr char kRuleSearch[] =
    "\t\tfor (var j = 0, len = Kestrom_WS_GZ.length; j < len; j++) {\r\n"
    "\t\t\tif (Kestrom_WS_GZ[j].NR == NR && Kestrom_WS_GZ[j].TH == TH && Kestrom_WS_GZ[j].FX == FX "
    "&& Kestrom_WS_GZ[j].GZ == GZ && Kestrom_WS_GZ[j].JS == JS && Kestrom_WS_GZ[j].ID == ID) {\r\n";
// Closes the match branch and the loop. The text placed between kRuleSearch and this block runs
// only for the first equal rule, and the break then stops the search.
constexpr char kRuleSearchEnd[] =
    "\t\t\t\tbreak;\r\n"
    "\t\t\t}\r\n"
    "\r\n"
    "\t\t}\r\n";

// Adding pushes the rule only when no equal rule is found, so repeating an add still keeps a
// single copy. Any other change removes the first equal rule. Both forms answer true whenever
// "Kestrom_WS_GZ" exists, whether or not anything changed.
std::string RuleTemplate(RuleChange change) {
  std::string form = kRuleDeclarations;
  if (change == RuleChange::kAdd) {
    form.append("\t\tvar hookFound=false;\r\n")
        .append(kRuleSearch)
        .append("\t\t\t\thookFound=true;\r\n")
        .append(kRuleSearchEnd)
        .append(
            "\t\tif(hookFound==false){\r\n"
            "\t\t\tKestrom_WS_GZ.push({'NR':NR,'TH':TH,'FX':FX,JS:JS,'ID':ID,'GZ':GZ});\r\n"
            "\t\t}\r\n"
            "\t\treturn true;\r\n"
            "\t}\r\n"
            "})();");
  } else {
    form.append(kRuleSearch)
        .append("\t\t\t\tKestrom_WS_GZ.splice(j,1);\r\n")
        .append(kRuleSearchEnd)
        .append(
            "\t\treturn true;\r\n"
            "\t}\r\n"
            "})();\r\n");
  }
  return form;
}

// The hook script looks this function up by the same name, "Kestrom_WSFun_" + direction word + "_"
// + socket number. The caller's body runs before "return data", so it can reassign data or return
// early. Example: receive, socket 3, body "data=data.trim();" gives
// window['Kestrom_WSFun_JS_3']=function(data){data=data.trim();return data;}.
constexpr char kFilterTemplate[] = "window['Kestrom_WSFun_%s_%d']=function(data){%sreturn data;}";
// A null property fails the hook's typeof check, so data then passes through unfiltered.
constexpr char kClearFilterTemplate[] = "window['Kestrom_WSFun_%s_%d']=null;";

// Values go into the slots in order and are appended whole, never scanned, so a "%s" inside a
// value stays literal. Any % not followed by s or d is copied as is, as are any slots left once
// the values run out; surplus values are ignored. Example: Fill("id=%d;t='%s'", {"7", "a%sb"})
// gives "id=7;t='a%sb'".
std::string Fill(std::string_view form, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (size_t i = 0; i < form.size(); ++i) {
    // Looking one character ahead only when it exists means a trailing '%' is copied rather than
    // read past the end.
    if (form[i] == '%' && i + 1 < form.size() && (form[i + 1] == 's' || form[i + 1] == 'd') &&
        value != values.end()) {
      out.append(*value++);
      // Skips the slot's letter, which was consumed together with the '%'.
      ++i;
    } else {
      out.push_back(form[i]);
    }
  }
  return out;
}

// Caller text as the body of a single-quoted literal. A CR LF pair has
// always arrived as one line feed.
std::string LiteralBody(std::string_view text, bool isUtf8) {
  // Only the CR of a CR LF pair is dropped; a lone CR or LF stays. Example: "a\r\nb\rc" becomes
  // "a\nb\rc" before escaping. The encoding flag is passed on to ScriptStringBody unchanged.
  std::string joined;
  joined.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    joined.push_back(text[i]);
  }
  return foundation::ScriptStringBody(joined, isUtf8);
}

// These are the same words the hook script uses in its filter names: "JS" for received data and
// "FS" for sent data.
std::string_view DirectionWord(SocketDirection direction) {
  return direction == SocketDirection::kReceive ? "JS" : "FS";
}

}  // namespace

// A view over a static array, so it stays valid for the whole program.
const std::string_view kWebSocketHookScript = kHookScriptText;

// Fixed text with no slots; it answers undefined in a document without the hook.
std::string ListHookedSocketsScript() {
  return kListTemplate;
}

std::string SendHookedSocketTextScript(std::string_view text, int32_t socketId, bool isUtf8) {
  // The socket number comes first, matching the template's %d before its %s.
  return Fill(kSendTextTemplate, {std::to_string(socketId), LiteralBody(text, isUtf8)});
}

// Example: bytes {0, 255, 16} become "0,255,16", so the script holds [0,255,16]; an empty vector
// gives [] and a zero-length ArrayBuffer.
std::string SendHookedSocketBytesScript(const std::vector<uint8_t>& bytes, int32_t socketId) {
  std::string list;
  for (const uint8_t byte : bytes) {
    if (!list.empty()) list.push_back(',');
    list.append(std::to_string(byte));
  }
  return Fill(kSendBytesTemplate, {std::to_string(socketId), list});
}

std::string SendHookedSocketScriptDataScript(std::string_view script, int32_t socketId) {
  // Script first, number second: in this template the caller's code comes before hookSockId.
  return Fill(kSendScriptDataTemplate, {script, std::to_string(socketId)});
}

std::string GetHookedSocketInfoScript(int32_t socketId) {
  return Fill(kSocketInfoTemplate, {std::to_string(socketId)});
}

std::string SocketRewriteRuleScript(RuleChange change, std::string_view pattern,
                                    std::string_view replacement, int32_t passType,
                                    int32_t ruleType, SocketDirection direction, int32_t socketId,
                                    bool isUtf8) {
  // The six values follow the declaration order NR, TH, FX, GZ, JS, ID. The direction becomes the
  // bare literal true or false, which the hook compares against its onReceive argument. The
  // pattern and replacement are escaped literal bodies, and the pass type and kind are decimal
  // text.
  return Fill(RuleTemplate(change), {LiteralBody(pattern, isUtf8), LiteralBody(replacement, isUtf8),
                                     std::to_string(passType), std::to_string(ruleType),
                                     direction == SocketDirection::kReceive ? "true" : "false",
                                     std::to_string(socketId)});
}

std::string SocketFilterFunctionScript(std::string_view code, SocketDirection direction,
                                       int32_t socketId) {
  const std::string id = std::to_string(socketId);
  // Empty code clears the filter instead of installing a function with an empty body. Example:
  // send, socket 2 gives window['Kestrom_WSFun_FS_2']=null;.
  if (code.empty()) return Fill(kClearFilterTemplate, {DirectionWord(direction), id});
  return Fill(kFilterTemplate, {DirectionWord(direction), id, code});
}

// Walks "/zu" by index using JSON Pointer paths such as "/zu/0/Kestrom_WS_ID". The hook numbers
// its sockets from 1, so an id below 1 is skipped rather than listed.
std::vector<HookedSocketInfo> ReadHookedSocketList(std::string_view utf8Json) {
  std::vector<HookedSocketInfo> sockets;
  foundation::JsonDocument answer;
  // An empty answer or text that fails to parse yields an empty list.
  if (utf8Json.empty() || !answer.Parse(utf8Json, true)) return sockets;
  // The entry count comes from the size of the "/zu" array.
  const int count = answer.GetValueByPointer("/zu").GetSize();
  for (int i = 0; i < count; ++i) {
    const std::string entry = "/zu/" + std::to_string(i) + "/";
    const int64_t id = answer.GetValueByPointer(entry + "Kestrom_WS_ID").GetInt64();
    if (id < 1) continue;
    HookedSocketInfo socket;
    socket.id = static_cast<int32_t>(id);
    socket.readyState = answer.GetValueByPointer(entry + "readyState").GetInt();
    socket.binaryType = answer.GetValueByPointer(entry + "binaryType").GetString();
    socket.url = answer.GetValueByPointer(entry + "url").GetString();
    sockets.push_back(std::move(socket));
  }
  return sockets;
}

// Only url, binaryType and readyState are written. The id is left as it was, because the caller
// already set it to build the info script.
bool ReadHookedSocketInfo(std::string_view utf8Json, HookedSocketInfo& socket) {
  foundation::JsonDocument answer;
  if (utf8Json.empty() || !answer.Parse(utf8Json, true)) return false;
  socket.url = answer.FindMember("url").GetString();
  socket.binaryType = answer.FindMember("binaryType").GetString();
  socket.readyState = answer.FindMember("readyState").GetInt();
  return true;
}

}  // namespace page

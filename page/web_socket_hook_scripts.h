// The page WebSocket hook's texts: the script that every new document of a
// hooked page runs, the short scripts the socket operations evaluate, and the
// readers of their answers. Pure builders, so each can be run and tested alone.
//
// Caller text that a script holds as data (a text to send, a rule's pattern
// and replacement) goes through the one string-literal escaper, so nothing in
// it can end its literal; the escaped literal is ASCII, and every script built
// from data alone is code page 936. A script that carries caller code (the
// data script, a filter body) is in the caller's encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/session_types.h"

namespace page {

// Code page 936, lines joined by CR LF. Runs once per document: it numbers
// the sockets the page opens, keeps them in "Kestrom_WS_SZ", and passes their
// outgoing data and the data delivered to "onmessage" through the socket's
// filter functions and the rewrite rules in "Kestrom_WS_GZ".
extern const std::string_view kWebSocketHookScript;

std::string ListHookedSocketsScript();
// A CR LF pair in `text` is sent as one LF.
std::string SendHookedSocketTextScript(std::string_view text, int32_t socketId,
                                       bool isUtf8 = false);
std::string SendHookedSocketBytesScript(const std::vector<uint8_t>& bytes, int32_t socketId);
// `script` is code that assigns the variable "data"; it is kept as it is.
std::string SendHookedSocketScriptDataScript(std::string_view script, int32_t socketId);
std::string GetHookedSocketInfoScript(int32_t socketId);
// Kinds: 1 the pattern as a regular expression, first match; 2 every match;
// 3 the pattern written as "/body/flags". A CR LF pair in either text is
// kept as one LF.
std::string SocketRewriteRuleScript(RuleChange change, std::string_view pattern,
                                    std::string_view replacement, int32_t passType,
                                    int32_t ruleType, SocketDirection direction, int32_t socketId,
                                    bool isUtf8 = false);
// `code` is the filter's body, kept as it is; empty clears the filter.
std::string SocketFilterFunctionScript(std::string_view code, SocketDirection direction,
                                       int32_t socketId);

// The list script's answer (UTF-8 JSON); entries without a number of 1 or
// more are left out. Empty when the text is no JSON.
std::vector<HookedSocketInfo> ReadHookedSocketList(std::string_view utf8Json);
// The info script's answer: fills everything but the id. False, leaving
// `socket` as it was, when the text is empty or no JSON.
bool ReadHookedSocketInfo(std::string_view utf8Json, HookedSocketInfo& socket);

}  // namespace page

// The per-author work: one pass over the author page open in the controlled
// tab. It takes up to four of the author's videos from the captured list, in
// random order, and for each one not processed before opens it from the
// author's list, watches it, likes it, collects it and comments on it, then
// leaves a flag file, a WorkRecord and a row of the record list. The pass
// ends at the first drawn video that was processed before.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/work_page.h"
#include "page/session_types.h"

namespace app {

// Run in the page's default context to load more of the author's list.
inline constexpr std::string_view kScrollToBottomScript =
    "// 获取页面高度\r\n"
    "var body = document.body,\r\n"
    "    html = document.documentElement;\r\n"
    "var height = Math.max(body.scrollHeight, body.offsetHeight, html.clientHeight, "
    "html.scrollHeight, html.offsetHeight);\r\n"
    "\r\n"
    "// 滚动到页面底部\r\n"
    "window.scrollTo({\r\n"
    "    top: height,\r\n"
    "    behavior: 'smooth'\r\n"
    "});\r\n";

// The comment for a video without a title: no AI request then.
inline constexpr std::string_view kUntitledComment = "看了很感动，继续努力！";

// The most videos of one author a pass considers: the first of the list.
inline constexpr int32_t kVideosPerPass = 4;

// The frames of the controlled page as the last pass listed them.
extern std::mutex gFrameListLock;
extern std::vector<page::FrameRecord> gFrameList;  // gFrameListLock

// Writes the comment for a prompt (code page 936 both ways); empty when
// there is to be none. The program's is the AI service's.
using CommentWriter = std::function<std::string(std::string_view prompt)>;

// One pass on `page`: true when it went through the drawn videos, whatever
// happened to each; false when it could not start (a dead or empty page, no
// frame, nothing captured within about 15 s).
bool WorkOnAuthor(WorkPage& page, const CommentWriter& writeComment);
// The pass on gBrowser's tab with the AI service's comments.
bool WorkOnAuthor();

}  // namespace app

/*
 * Builds a page script that, on a click on a list link, lays a full-window player over the page,
 * with icons at fixed pixel positions, and posts each user action to "/action/<kind>" with the
 * body "<video id>\n<text>". Handler turns those posts into Actions and records them under a mutex
 * in state shared with its returned function. Actions and ActionsOf read copies of that record.
 */
#include "tests/support/site_player.h"

#include <mutex>

namespace testsupport {
namespace {

// kActionPrefix must match the '/action/' path the script posts to.
constexpr int kEmojiCount = 44;
constexpr std::string_view kActionPrefix = "/action/";

// A clickable icon placed on the player (fixed over the whole viewport), so
// that its page position is known and nothing covers it.
std::string Icon(std::string_view kind, std::string_view cssClass, int left, int top) {
  // data-qvk names the part for the script's click switch; e.g. Icon("like", "", 20, 100) sits 20
  // px from the left and 100 px from the top of the fixed full-window player, and so at those page
  // coordinates.
  return "<svg data-qvk=\"" + std::string(kind) + "\" class=\"" + std::string(cssClass) +
         "\" width=\"32\" height=\"32\" style=\"position:absolute;left:" + std::to_string(left) +
         "px;top:" + std::to_string(top) +
         "px\"><rect width=\"32\" height=\"32\" fill=\"#888\"/></svg>";
}

// Nest(2, x) gives "<div><div>x</div></div>".
std::string Nest(int depth, const std::string& inner) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<div>";
  out += inner;
  for (int i = 0; i < depth; ++i) out += "</div>";
  return out;
}

std::string PlayerMarkup() {
  // #qvk-like-state and #qvk-collect-state carry the states that showStates sets.
  const std::string actions =
      "<div class=\"MarSXdLE immersive-player-switch-on-hide-interaction-area nRO8QGrO "
      "positionBox\"><div class=\"jkfSVWLT\"><div></div>"
      "<div><div id=\"qvk-like-state\">" +
      Nest(2, Icon("like", "", 20, 100)) + "</div></div><div><div>" +
      Nest(2, Icon("comment", "", 20, 160)) +
      "</div></div>"
      "<div><div id=\"qvk-collect-state\">" +
      Nest(2, Icon("collect", "", 20, 220)) + "</div></div></div></div>";
  // The script writes the video's title into .FJhgcCvF.
  const std::string title =
      "<div class=\"ZXLf6yJK\"><div id=\"video-info-wrap\"><div class=\"video-info-detail\">"
      "<div class=\"title notBideoTags\"><div><div class=\"FJhgcCvF\" "
      "style=\"position:absolute;left:100px;top:100px;width:180px\"></div></div></div></div>"
      "</div></div>";
  // The active item sits between two plain feed items; the comment panel is later filled into
  // #qvk-panel.
  const std::string playing =
      "<div><div data-e2e=\"feed-active-video\">"
      "<div class=\"UsWJJZhB playerContainer hide-animation-if-not-suport-gpu jjWFxVjy "
      "dOluRUuw\"><div class=\"O8onIiBq slider-video\"><div>" +
      actions + title +
      "</div></div></div>"
      "<div id=\"videoSideBar\"><div id=\"relatedVideoCard\"><div><div class=\"sIGPZD5n\" "
      "id=\"qvk-panel\"></div></div></div></div></div></div>";
  const std::string other = "<div><div data-e2e=\"feed-item\"></div></div>";
  return "<div data-qvk=\"close-all\" class=\"Vjmi41VB\" "
         "style=\"position:absolute;left:740px;top:10px;width:40px;height:40px;"
         "background:#444\"></div>"
         "<div id=\"slidelist\"><div class=\"aCa1L065 R7ZPhVHA fullscreen_capture_feedback\">"
         "<div class=\"isBHOTdr\">" +
         other + playing + other + "</div></div></div>";
}

// The comment panel: the input, the emoji and send icons, a card of kEmojiCount images that stays
// hidden until the emoji button is clicked, and the close icon.
std::string PanelMarkup() {
  std::string emojis;
  for (int e = 1; e <= kEmojiCount; ++e) {
    emojis +=
        "<span style=\"display:inline-block;width:34px;height:34px\"><img "
        "style=\"display:block;width:32px;height:32px\" alt=\"\" "
        "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAP///"
        "wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\"></span>";
  }
  return "<div id=\"merge-all-comment-container\"><div><div class=\"gL8GFAmM "
         "comment-input-container\"><div class=\"FL8ObPBR\"><div>"
         "<div class=\"d66pgCnu\"><input id=\"qvk-input\" "
         "style=\"position:absolute;left:300px;top:80px;width:300px;height:30px\"></div>"
         "<div class=\"oC5O5eMH commentInput-right-ct\"><div><span></span><span>" +
         Icon("emoji-button", "", 620, 80) + "</span><span class=\"oXIqR6qH OcDpqUTc\">" +
         Icon("send", "", 660, 80) +
         "</span></div></div>"
         "<div id=\"qvk-card\" class=\"p2asbEYI scKiAyMU MEy5VwQ2 emoji-card-outer-container\" "
         "style=\"display:none;position:absolute;left:300px;top:130px;width:374px\">"
         "<div><div>" +
         emojis + "</div></div></div></div></div></div></div></div>" +
         Icon("close-comments", "Rg2nrszA", 700, 80);
}

// Only quote and backslash are escaped, which holds here because neither markup contains a line
// break; e.g. it's becomes 'it\'s'.
std::string JsString(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

struct SitePlayer::State {
  mutable std::mutex mutex;
  // Each action in order of arrival.
  std::vector<Action> actions;  // mutex
};

// The returned Handler copies this shared pointer, so the recorded state lives as long as either
// one does.
SitePlayer::SitePlayer() : state_(std::make_shared<State>()) {}

// liked and collected are kept per video id, so like and collect post once per video however often
// they are clicked. A list link whose href holds "/video/123?x" opens the player for id "123", or
// for "" when there is none. An emoji click focuses the input, puts the caret at its end and posts
// with no text; send posts the input's value, then clears it.
std::string SitePlayer::Html() {
  return "<script>\n(function () {\n"
         "var player = null, video = null, liked = {}, collected = {};\n"
         "var PLAYER = " +
         JsString(PlayerMarkup()) + ";\nvar PANEL = " + JsString(PanelMarkup()) +
         ";\n"
         R"(function post(kind, text) {
  var x = new XMLHttpRequest();
  x.open('POST', '/action/' + kind);
  x.send(video.id + '\n' + (text || ''));
}
function showStates() {
  player.querySelector('#qvk-like-state').setAttribute('data-e2e-state',
      liked[video.id] ? 'video-player-digged' : 'video-player-no-digged');
  player.querySelector('#qvk-collect-state').setAttribute('data-e2e-state',
      collected[video.id] ? 'video-player-collect' : 'video-player-no-collect');
}
function closePlayer() {
  if (player) player.remove();
  player = null;
}
function openPlayer(id, title) {
  closePlayer();
  video = {id: id};
  player = document.createElement('div');
  player.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;' +
      'background:#fff;z-index:10';
  player.innerHTML = PLAYER;
  player.querySelector('.FJhgcCvF').textContent = title;
  document.body.appendChild(player);
  showStates();
}
function input() { return player.querySelector('#qvk-input'); }
document.addEventListener('mousedown', function (e) {
  // Icons and emojis keep the focus in the comment input, as the site's do.
  if (player && e.target.closest('[data-qvk], img')) e.preventDefault();
});
document.addEventListener('click', function (e) {
  var link = e.target.closest('#douyin-right-container li a');
  if (link) {
    e.preventDefault();
    var m = /\/video\/([^\/?#]+)/.exec(link.getAttribute('href') || '');
    openPlayer(m ? m[1] : '', link.textContent);
    return;
  }
  if (!player) return;
  if (e.target.closest('.emoji-card-outer-container img')) {
    var field = input();
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
    post('emoji');
    return;
  }
  var part = e.target.closest('[data-qvk]');
  if (!part) return;
  var panel = player.querySelector('#qvk-panel');
  switch (part.getAttribute('data-qvk')) {
    case 'like':
      if (!liked[video.id]) { liked[video.id] = true; post('like'); }
      showStates();
      break;
    case 'collect':
      if (!collected[video.id]) { collected[video.id] = true; post('collect'); }
      showStates();
      break;
    case 'comment':
      if (!panel.firstChild) panel.innerHTML = PANEL;
      break;
    case 'emoji-button':
      player.querySelector('#qvk-card').style.display = 'block';
      break;
    case 'send':
      post('comment', input().value);
      input().value = '';
      break;
    case 'close-comments':
      panel.innerHTML = '';
      break;
    case 'close-all':
      closePlayer();
      break;
  }
});
})();
</script>)";
}

std::function<std::optional<HttpReply>(const HttpRequestSeen&)> SitePlayer::Handler() const {
  return [state = state_](const HttpRequestSeen& request) -> std::optional<HttpReply> {
    // Declines every request that is not a POST under /action/, leaving it to be answered
    // elsewhere; rfind at 0 is a prefix test.
    if (request.method != "POST" || request.path.rfind(kActionPrefix, 0) != 0) {
      return std::nullopt;
    }
    Action action;
    action.kind = request.path.substr(kActionPrefix.size());
    // Splits at the first line break: "123\nhello" gives id "123" and text "hello"; with no line
    // break the whole body is the id and the text stays empty.
    const size_t line = request.body.find('\n');
    action.videoId = request.body.substr(0, line);
    if (line != std::string::npos) action.text = request.body.substr(line + 1);
    std::lock_guard lock(state->mutex);
    state->actions.push_back(std::move(action));
    return HttpReply::Text(200, "ok");
  };
}

std::vector<SitePlayer::Action> SitePlayer::Actions() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy taken under the lock.
  return state_->actions;
}

std::vector<SitePlayer::Action> SitePlayer::ActionsOf(std::string_view kind) const {
  std::vector<Action> actions;
  // Moves the matching entries out of the copy that Actions() returned, so the recorded list is
  // left untouched.
  for (auto& action : Actions()) {
    if (action.kind == kind) actions.push_back(std::move(action));
  }
  return actions;
}

}  // namespace testsupport

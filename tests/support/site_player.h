// The video player of the platform stand-in's author pages: the parts the
// per-author work acts on, with the site's own selectors, at real boxes that
// ClickAt can hit, and the actions it records.
//
//   testsupport::SitePlayer player;
//   author.extraHtml = testsupport::SitePlayer::Html();
//   site.SetHandler(player.Handler());
//
// A click on an author-list entry ("#douyin-right-container li a", whose
// href ends in "/video/<id>") opens the player over the page instead of
// following the link. The player has three slides; the second plays
// ("data-e2e" "feed-active-video") and carries the like, comment and collect
// icons with their "data-e2e-state", and the video's title. The comment icon
// opens the comment panel: a focusable input, the emoji button (it shows 44
// emojis; a click on one gives the input the focus and types nothing), the
// send button and the close icon. "div.Vjmi41VB" closes the player.
//
// The page posts every action to "/action/<kind>" with the video id and, for
// a comment, the input's text (UTF-8); the player records them in order.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_http_server.h"

namespace testsupport {

class SitePlayer {
 public:
  struct Action {
    std::string kind;  // "like", "collect", "comment", "emoji"
    std::string videoId;
    std::string text;  // the comment sent
  };

  SitePlayer();

  // The player's markup and script, for the author page's body.
  static std::string Html();

  // Answers the page's "/action/" posts; nothing for other requests. It
  // keeps the player's records alive while a server holds it.
  std::function<std::optional<HttpReply>(const HttpRequestSeen&)> Handler() const;

  std::vector<Action> Actions() const;
  std::vector<Action> ActionsOf(std::string_view kind) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace testsupport

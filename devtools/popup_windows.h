// Pop-up windows of single-tab pages: a new window that such a page opens is
// closed, with every other page of the browser, and its address is loaded
// into the page that opened it.
//
// The opener is driven through a page controller, which lives in a layer
// above this one: that layer registers a maker of controllers once, before
// any page can be in single-tab mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace devtools {

// What the handling needs of a page controller. Destroying it touches no
// connection: the one it navigates over is the opener's.
class PopupController {
 public:
  virtual ~PopupController() = default;
  // Points the controller at a page target without connecting.
  virtual bool BindToTarget(int32_t port, std::string_view targetId) = 0;
  // The target's address as the browser lists it now.
  virtual std::string GetUrl() = 0;
  // Loads `url`, over the page's existing connection when it has one.
  virtual bool Navigate(std::string_view url, std::string_view referrer) = 0;
};

using PopupControllerMaker = std::unique_ptr<PopupController> (*)();

// Safe from any thread; the last maker registered is used.
void RegisterPopupControllerMaker(PopupControllerMaker maker);

// "Page.windowOpen" on the connection `connectionId`. Nothing happens unless
// that page is in single-tab mode and a maker is registered. Blocks its pool
// thread for up to about ten seconds while the new window appears and gets
// its address.
void HandleWindowOpen(const std::string& url, const std::string& windowName, int32_t connectionId,
                      int32_t pageKey);

}  // namespace devtools

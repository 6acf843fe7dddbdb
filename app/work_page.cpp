#include "app/work_page.h"

#include "app/ai_comment.h"
#include "app/author_work.h"

#include "browser/browser_controller.h"
#include "foundation/waits.h"

namespace app {
namespace {

constexpr int32_t kMainFrame = 1;

class BrowserTab final : public WorkPage {
 public:
  bool IsPageAlive() override { return tab().IsPageAlive(); }
  int32_t ListFrames(std::vector<page::FrameRecord>& frames) override {
    return tab().ListFrames(frames);
  }
  std::string MainFrameHandle() override { return tab().GetFrameContextByIndex(kMainFrame); }

  int32_t CountElements(std::string_view selector, std::string_view frameHandle) override {
    return tab().CountElements(selector, frameHandle);
  }
  bool ElementExists(std::string_view selector, std::string_view frameHandle) override {
    return tab().ElementExists(selector, 0, frameHandle);
  }
  bool WaitForElement(std::string_view selector, std::string_view frameHandle,
                      int32_t timeoutMs) override {
    return tab().WaitForElement(selector, 0, frameHandle, timeoutMs);
  }
  bool ClickElement(std::string_view selector, std::string_view frameHandle) override {
    return tab().ClickElement(selector, 0, frameHandle);
  }
  std::string GetElementAttribute(std::string_view name, std::string_view selector,
                                  std::string_view frameHandle) override {
    return tab().GetElementAttribute(name, selector, 0, frameHandle);
  }
  std::string GetElementInnerText(std::string_view selector,
                                  std::string_view frameHandle) override {
    return tab().GetElementInnerText(selector, 0, frameHandle);
  }
  bool ScrollIntoViewIfNeeded(std::string_view selector, std::string_view frameHandle) override {
    return tab().ScrollIntoViewIfNeeded(selector, 0, frameHandle);
  }
  page::ElementPoint GetElementPagePosition(std::string_view selector,
                                            std::string_view frameHandle) override {
    return tab().GetElementPagePosition(selector, 0, frameHandle);
  }
  bool ClickAt(int32_t x, int32_t y, int32_t button) override {
    return tab().ClickAt(x, y, button);
  }
  bool TypeText(std::string_view text) override {
    return tab().TypeText(text, /*keyEvents=*/true, /*isUtf8=*/false);
  }
  void Evaluate(std::string_view script) override { tab().Evaluate(script); }
  bool WaitForLoad(int32_t timeoutMs) override { return tab().WaitForLoad(timeoutMs); }

  void Delay(int32_t ms) override { foundation::DelayMs(ms); }
  void Wait(int32_t ms) override {
    foundation::WaitWithMessages(ms, foundation::kUnitMilliseconds);
  }
  void PumpIfInput() override { foundation::PumpMessagesIfInput(); }

 private:
  static browser::BrowserController& tab() { return browser::gBrowser; }
};

}  // namespace

WorkPage& ControlledTab() {
  static BrowserTab tab;
  return tab;
}

bool WorkOnAuthor() {
  return WorkOnAuthor(ControlledTab(), WriteAiComment);
}

}  // namespace app

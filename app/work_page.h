// What the per-author work does outside itself: the operations on the
// controlled tab and its pauses. The program's is gBrowser's tab with the
// message-processing waits; tests put a scripted page in its place.
//
// Operations take selector, frame handle and time-out as gBrowser's do
// (index 0 throughout); failures are results, as there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/session_types.h"

namespace app {

class WorkPage {
 public:
  virtual ~WorkPage() = default;

  virtual bool IsPageAlive() = 0;
  virtual int32_t ListFrames(std::vector<page::FrameRecord>& frames) = 0;
  // The handle of frame 1, the page's main frame, fetched anew on every call.
  virtual std::string MainFrameHandle() = 0;

  virtual int32_t CountElements(std::string_view selector, std::string_view frameHandle) = 0;
  virtual bool ElementExists(std::string_view selector, std::string_view frameHandle) = 0;
  virtual bool WaitForElement(std::string_view selector, std::string_view frameHandle,
                              int32_t timeoutMs) = 0;
  virtual bool ClickElement(std::string_view selector, std::string_view frameHandle) = 0;
  virtual std::string GetElementAttribute(std::string_view name, std::string_view selector,
                                          std::string_view frameHandle) = 0;
  virtual std::string GetElementInnerText(std::string_view selector,
                                          std::string_view frameHandle) = 0;
  virtual bool ScrollIntoViewIfNeeded(std::string_view selector, std::string_view frameHandle) = 0;
  // In the top page's viewport; (-1, -1) when not found.
  virtual page::ElementPoint GetElementPagePosition(std::string_view selector,
                                                    std::string_view frameHandle) = 0;
  // Button 1 is the left one.
  virtual bool ClickAt(int32_t x, int32_t y, int32_t button) = 0;
  // Code page 936 text, typed with key events.
  virtual bool TypeText(std::string_view text) = 0;
  // In the page's default context; the result is not read.
  virtual void Evaluate(std::string_view script) = 0;
  virtual bool WaitForLoad(int32_t timeoutMs) = 0;

  // To delay (DelayMs), to wait (WaitWithMessages) and to let pending input
  // run (PumpMessagesIfInput); on the window thread all keep it responsive.
  virtual void Delay(int32_t ms) = 0;
  virtual void Wait(int32_t ms) = 0;
  virtual void PumpIfInput() = 0;
};

// gBrowser's controlled tab.
WorkPage& ControlledTab();

}  // namespace app

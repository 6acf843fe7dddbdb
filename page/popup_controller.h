// Lets the core's pop-up handling drive pages through PageController.
#pragma once

namespace page {

// Registers the core's maker of pop-up controllers; only the first call does
// anything. Called before a page can be put into single-tab mode.
void EnablePopupHandling();

}  // namespace page

// The help's text popup of our own: a small window with the text of a context id (from the help
// folder's context.txt, lines "id=text"), placed by the popup rules at the point of the request
// and ended by any click or key.
#pragma once
#include <cstdint>
#include <string>

#include "gui/view_service.h"
#include "platform/ui/windef.h"

// The popup record of a request for context `contextId` at `point`: default colours, margins and
// font.
sHelpPopup DefaultHelpPopup(DWORD contextId, POINT point);

// Where a text popup of client size `client` goes for a request at `point` on a monitor: its
// window rectangle. A popup that would pass the monitor's right edge moves left; one wider than
// the monitor gets the monitor's width and one more line of `lineHeight`.
RECT PlaceHelpPopup(POINT point, SIZE client, const RECT& monitor, int32_t lineHeight);

// The text of context id `id` in a context.txt text (lines "id=text"); empty when none.
std::string HelpPopupText(const std::string& contextText, DWORD id);

// Shows the popup of `popup`'s context from the help folder `folder` (ending in a backslash);
// nothing when the folder has no text for it. A popup already shown goes first.
void ShowHelpPopup(const std::string& folder, const sHelpPopup& popup);

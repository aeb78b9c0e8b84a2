#pragma once
// The end scroller's pieces, separated so that a frame's overlays can be
// drawn for given channel levels and a frame can be timed on its own.
namespace sequencer {

// ClearAll, the still composition on page 2 and the bar colours 55..70;
// the credits start at line 1.
void SetUpEndScroller();

// One frame up to its present: the lower half of page 2 scrolls, the next
// glyph row is printed into row 199, page 1 is restored from page 2, the
// music levels are read into StatusCopy and the overlays drawn on page 1.
void ComposeEndScrollerFrame();

// The level bars, the hen and the straw tuft on the active page, from the
// levels in the show's StatusCopy.
void DrawLevelBarsAndHen();

}  // namespace sequencer

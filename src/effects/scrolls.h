#pragma once
// Whole-row moves of page memory: the shifted copies of the work page to the
// screen, and the upward scrolls of the background page.
namespace effects {

// Screen rows 0..199-n receive page 1 rows n..199 (n = 0..200).
void ScrollViewUp(int n);
// Screen rows n..199 receive page 1 rows 0..199-n (n = 0..200).
void ScrollViewDown(int n);
// Page 2 rows 2..199 move to rows 0..197; rows 198 and 199 keep their content.
void ScrollPageUp();
// Page 2 rows 101..199 move to rows 100..198; row 199 keeps its content.
void ScrollLowerHalf();

}  // namespace effects

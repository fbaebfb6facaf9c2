#include "ForegroundReach.h"

// Where the system has no elevation, or this program is elevated, the hook reaches every
// window it can reach at all.
bool HookReaches(Elevation own, Elevation window) {
  if (own != Elevation::Limited) return true;
  return window != Elevation::Full && window != Elevation::Hidden;
}

bool UnreachableWindowNotice::WasTold(HWND window) const {
  for (HWND told : told_)
    if (told == window) return true;
  return false;
}

bool UnreachableWindowNotice::ShouldTell(HWND foreground) {
  if (foreground == last_) return false;
  last_ = foreground;
  if (!foreground || WasTold(foreground)) return false;
  if (!ownKnown_) {
    own_ = tokens_.OwnProcess();
    ownKnown_ = true;
  }
  if (own_ != Elevation::Limited) return false;  // asks nothing of other programs then
  if (HookReaches(own_, tokens_.WindowProcess(foreground))) return false;
  told_[nextTold_] = foreground;
  nextTold_ = (nextTold_ + 1) % ToldKept;
  return true;
}

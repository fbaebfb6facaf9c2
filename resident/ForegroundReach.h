// Windows the keyboard hook cannot reach. Since Windows Vista a program that is not elevated
// cannot hook the windows of an elevated one (User Interface Privilege Isolation): there the
// keypad types raw keys. The check learns the elevation of a program's token through the
// TokenSeam, which the platform or a test provides.
#pragma once
#include <windows.h>

#include <cstddef>

enum class Elevation {
  NotOnThisSystem,  // no elevation (before Vista, the 95 family) or nothing to ask
  Limited,          // a standard user's token, or an administrator's filtered one
  Full,             // elevated
  Hidden,           // the token may not be read: another account's program, typed in at the
                    // elevation prompt, which runs with more rights than this one
};

class TokenSeam {
 public:
  virtual ~TokenSeam() = default;
  virtual Elevation OwnProcess() const = 0;
  virtual Elevation WindowProcess(HWND window) const = 0;
};

// The platform's answer: the token of the window's process, opened for a query.
class PlatformTokens : public TokenSeam {
 public:
  Elevation OwnProcess() const override;
  Elevation WindowProcess(HWND window) const override;
};

// Whether a hook installed by a program of the first elevation reaches the windows of a
// program of the second.
bool HookReaches(Elevation own, Elevation window);

// Decides, for each foreground window in turn, whether the user is to be told that the keypad
// does not reach it: once per window, for as long as it is among the last few told about.
class UnreachableWindowNotice {
 public:
  explicit UnreachableWindowNotice(const TokenSeam& tokens) : tokens_(tokens) {}
  // True when the window has just come to the foreground, is out of reach and was not told
  // about yet.
  bool ShouldTell(HWND foreground);

 private:
  static constexpr size_t ToldKept = 16;
  bool WasTold(HWND window) const;

  const TokenSeam& tokens_;
  bool ownKnown_ = false;
  Elevation own_ = Elevation::NotOnThisSystem;
  HWND last_ = nullptr;
  HWND told_[ToldKept] = {};
  size_t nextTold_ = 0;
};

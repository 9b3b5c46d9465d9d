// Small system services: keyboard state, the system version, the browser,
// bringing the process to the front, and the process's quit requests.
#pragma once

#include "toolbox/Status.h"

#include <cstdint>
#include <functional>
#include <string>

namespace toolbox {

enum class ModifierKey { Command, Shift, Option, Control };

// Whether the modifier is held now (the Option key is Alt here).
bool IsModifierKeyDown(ModifierKey key);
// Tests hold keys down without a keyboard; cleared with {}.
void SetSimulatedModifierKeys(std::function<bool(ModifierKey)> hook);

// Whether the key with that virtual key code (the classic US keyboard's
// codes: 0x00 'A', 0x22 'I', 0x12 '1', 0x53 keypad 1, ...) is held now.
// Keys are followed from the application's own key events, so a key held
// while another program had the focus does not count.
bool IsVirtualKeyDown(uint16_t keyCode);
void SetSimulatedVirtualKeys(std::function<bool(uint16_t)> hook);

// The system version as one number, 0xMMmb (major, minor, bug nibbles);
// this desktop answers at least 0x1040, so version tests of the old
// platform take their modern branch.
int32_t GetSystemVersion();

// The system highlight colour, 16-bit components.
void GetHighlightColor(uint16_t* red, uint16_t* green, uint16_t* blue);

// Opens the URL in the user's browser; paramErr for anything but an http or
// https address with a host.
OSStatus OpenURLInBrowser(const std::string& url);
// Tests see the addresses that pass the check instead of a browser; cleared
// with {}.
void SetOpenURLHook(std::function<void(const std::string& url)> hook);

void BringApplicationToFront();
// Whether the application is the active one on the desktop.
bool IsApplicationInFront();
// Tests decide the answer; cleared with {}.
void SetSimulatedApplicationInFront(std::function<bool()> hook);
// How often BringApplicationToFront was asked this run (tests).
int BringToFrontRequestCount();

// The arrow cursor, dropping any cursor a view set for itself.
void SetThemeCursorArrow();

// The delay before a help tag (tooltip) shows, in milliseconds.
int GetHelpTagDelay();
void SetHelpTagDelay(int milliseconds);

// SIGTERM, SIGINT and the desktop session's quit request run `handler` on
// the main loop (never inside the signal handler).
void InstallQuitRequestHandler(std::function<void()> handler);

}  // namespace toolbox

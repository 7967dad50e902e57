#pragma once
// The message loop: the program's loop and the modal loops inside it, idle work, and the
// counter that keeps events from reaching handlers.
#include <cstdint>

// Entry RunMessageLoop: runs until the last loaded window is gone.
void RunMessageLoop();
// Runs the loop until this modal window is gone (or a quit message waits).
void RunModalLoop(std::uint32_t windowId);
// A window went: if it was the current modal window, its loop ends.
void OnModalWindowGone(std::uint32_t windowId);
// Posts the quit message when the last loaded window is gone and the loop has started.
void OnTopLevelWindowDestroyed();

// Events reach handlers only while the counter is 0.
void BlockEvents();
void UnblockEvents();
bool EventsBlocked();
// Requests 2009 and 2010: messages already waiting are delivered first, up to a quit
// message, then events are blocked or unblocked.
void BlockEventsAfterWaitingMessages();
void UnblockEventsAfterWaitingMessages();

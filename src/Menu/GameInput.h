#pragma once
// The widget library reads and clears a key state of its own; the game
// library's key state is the one the canvas fills. These copy one into the
// other around every widget step, so that both see the same presses and
// the same clearing.

// The game library's key state into the widgets' input.
void syncKeysToWidgets();
// The widgets' input (what they cleared) back into the game library's key state.
void syncKeysFromWidgets();

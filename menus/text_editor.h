// The full-screen text editor of the "Comments" item.
#pragma once
#include "input/desktop_keys.h"
#include "platform/buttons.h"

// Edits the file at path until the user leaves; writes it back if changed.
void edit_text_file(const char* path);
// The program's ending: saves text the editor holds unsaved, naming the
// file and the reason on standard error when it cannot. 0 or 1.
int save_unsaved_text_on_exit();

// What a sample asks of the editor's loop besides the change to Document.
enum EditorRequest {
  EDITOR_STAY,
  EDITOR_LEAVE,
  EDITOR_SHOW_KEYBOARD,
  EDITOR_HIDE_KEYBOARD,
  EDITOR_WAIT_FOR_RELEASE,
};

// The editor's commands on Document, without screen or buttons: the button
// tables with the keyboard hidden, and the result of the on-screen keyboard.
EditorRequest editor_buttons(ButtonMask mask);
EditorRequest editor_keyboard_result(int result);
// One key typed on the PC keyboard: characters, Return, Backspace, Delete,
// the arrows, Home/End and Page Up/Down (Ctrl: by words, to the ends of the
// text), Shift with a move to select, Ctrl+C, X, V and A.
void editor_text_key(const TextKey& key);

// Typed text of the online pages: the record an entry page edits, the fixed alphabets of what
// may be typed and of the on-screen keys, and the rules that add typed or pasted characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace online_menu {

// The text being edited on one entry page, shared by its rows and its event hook.
struct Entry {
    std::string text;
    std::string message;  // the problem line under the text; empty when there is none
};

// The "copied" hint of the room screens: the activity it belongs to and until when it shows.
struct CopiedNote {
    int serial = 0;         // `Online::activity_serial` at the copy
    uint64_t until_ms = 0;  // an SDL_GetTicks value
};
inline CopiedNote copied_note;

// Typing alphabets decide what is accepted; key sets are the on-screen keys, in order.
inline constexpr char code_alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";  // no I, L, O, 0 or 1
inline constexpr char name_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-!?";
inline constexpr char name_keys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!.0123456789-";
inline constexpr char address_alphabet[] = "0123456789.:ABCDEFGHIJKLMNOPQRSTUVWXYZ-[]";
inline constexpr char address_clean_alphabet[] = "0123456789.:abcdefghijklmnopqrstuvwxyz-[]";
inline constexpr char room_name_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-!?'";
inline constexpr char room_name_keys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!.0123456789-'";

inline constexpr size_t code_length = 6;
inline constexpr size_t name_length = 10;
inline constexpr size_t room_name_length = 16;
inline constexpr size_t address_length = 64;

// Appends each of the `count` bytes at `data`, upper-cased (ASCII only), that the alphabet
// holds while the text is shorter than `max_length`. When one was added the message is emptied
// and the result is true; otherwise nothing changes.
bool type_into(Entry& entry, const std::string& alphabet, size_t max_length, const char* data, size_t count);
// The clipboard's text through `type_into`; nothing without clipboard text.
void paste_into(Entry& entry, const std::string& alphabet, size_t max_length);

}  // namespace online_menu

#pragma once

#include "platform/com/Guid.h"

// The library's band classes, registered beside the coclasses of ZelnotesLib: the notes explorer
// bar (the notes tree beside the page) and the desk band (the capture icon in the toolbar area).
inline constexpr CLSID CLASS_NotesMain = MakeGuid("{B94027E6-F580-4BE5-9DD7-6CF4CEB3000D}");
inline constexpr CLSID CLASS_NotesDeskBand = MakeGuid("{C2565A0E-1C15-4021-9BBF-5D56457D3797}");

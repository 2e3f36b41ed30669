#pragma once
// The resource numbers of Kerbolo's Windows programs: those every program carries
// (program.rc.in), then the window program's own (ui/win32/window.rc) from 100 up.

// The program icon: the lowest number, so that Explorer shows it for the file.
#define KERBOLO_IDI_PROGRAM 1

// The About box's photograph, a baseline JPEG as it is stored (RCDATA).
#define KERBOLO_IDR_PHOTO 100
// The menu's five 16 x 16 images side by side, by index: exit, Chinese, English, feedback, home
// page (a 32-bit bitmap, alpha premultiplied).
#define KERBOLO_IDB_MENU_IMAGES 101
// The speed buttons' glyphs: normal and disabled side by side (32-bit, alpha premultiplied).
#define KERBOLO_IDB_GLYPH_BROWSE 110
#define KERBOLO_IDB_GLYPH_CUT 111
#define KERBOLO_IDB_GLYPH_FIRST_PIECE 112
#define KERBOLO_IDB_GLYPH_SAVE 113
#define KERBOLO_IDB_GLYPH_JOIN 114
// The same drawn at 32 pixels (menu images 32 x 32, glyphs 64 x 32), for screens of 120 dpi and
// more: each glyph's number plus KERBOLO_IDB_LARGE.
#define KERBOLO_IDB_MENU_IMAGES_LARGE 102
#define KERBOLO_IDB_LARGE 10
#define KERBOLO_IDB_GLYPH_BROWSE_LARGE 120
#define KERBOLO_IDB_GLYPH_CUT_LARGE 121
#define KERBOLO_IDB_GLYPH_FIRST_PIECE_LARGE 122
#define KERBOLO_IDB_GLYPH_SAVE_LARGE 123
#define KERBOLO_IDB_GLYPH_JOIN_LARGE 124

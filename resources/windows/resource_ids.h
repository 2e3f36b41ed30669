#pragma once
// The resource numbers every Windows program of Kerbolo carries (program.rc.in); the window's
// own resources take numbers from 100 up.

// The program icon: the lowest number, so that Explorer shows it for the file.
#define KERBOLO_IDI_PROGRAM 1

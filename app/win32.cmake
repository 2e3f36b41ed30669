# Kerbolo.exe, the Win32 window program: its entry point over ui/win32.

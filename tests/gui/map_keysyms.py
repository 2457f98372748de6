#!/usr/bin/env python3
"""Puts the Unicode keysyms of the characters given (UTF-8 arguments) on free keycodes of the X
display, so that xdotool types them with keys already mapped. Keys it mapped on an earlier run
count as free again: a long text is mapped and typed a piece at a time.

xdotool maps a character that no key has onto a spare keycode just before it presses it and
takes the mapping away again just after; a program that reads the keyboard mapping only when it
handles the key press sees the key unmapped, and the character is lost. With the keysyms mapped
beforehand, xdotool finds them and presses their keys as it does any other.

Usage: map_keysyms.py TEXT...   (exit 1 when the display cannot be opened or has too few keys)
"""
import ctypes
import sys

NO_SYMBOL = 0


def keysym_of(ch):
    code = ord(ch)
    # Latin-1 characters are their own keysyms; the others are 0x01000000 + the code point.
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x01000000 + code


def ours(syms):
    """A key this script mapped before: one character's keysym and nothing else (the server
    reports it on the levels and groups as it sees fit)."""
    first = syms[0]
    character = 0xA0 <= first <= 0xFF or 0x01000100 <= first <= 0x0110FFFF
    return character and all(s in (NO_SYMBOL, first) for s in syms)


def main():
    chars = sorted({c for arg in sys.argv[1:] for c in arg if not c.isspace() and ord(c) >= 0x80})
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        print("map_keysyms: cannot open the display", file=sys.stderr)
        return 1
    low, high = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per = ctypes.c_int()
    table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
    mapped = set()
    free = []
    for k in range(count):
        syms = [table[k * per.value + j] for j in range(per.value)]
        if all(s == NO_SYMBOL for s in syms) or ours(syms):
            free.append(low.value + k)
        else:
            mapped.update(s for s in syms if s != NO_SYMBOL)
    x11.XFree(table)
    wanted = [keysym_of(c) for c in chars if keysym_of(c) not in mapped]
    if len(wanted) > len(free):
        print("map_keysyms: %d characters, %d free keys" % (len(wanted), len(free)), file=sys.stderr)
        return 1
    for keycode, keysym in zip(free, wanted):
        # The same keysym on both levels, so Shift does not change it.
        syms = (ctypes.c_ulong * 2)(keysym, keysym)
        x11.XChangeKeyboardMapping(display, keycode, 2, syms, 1)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    print("map_keysyms: %d keysyms mapped" % len(wanted))
    return 0


if __name__ == "__main__":
    sys.exit(main())

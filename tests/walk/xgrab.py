"""Grabs the X screen into a PNG through libX11, so the walk needs no image tool."""
import ctypes
import ctypes.util
import struct
import zlib

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


def _png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    stride = width * 3
    rows = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 3)) + chunk(b"IEND", b""))


class Screen:
    def __init__(self, display):
        self.display = _x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")

    def close(self):
        _x11.XCloseDisplay(self.display)

    def pixel(self, x, y):
        """The colour at a screen point, as (r, g, b)."""
        image = _x11.XGetImage(self.display, _x11.XDefaultRootWindow(self.display), x, y, 1, 1, _ALL_PLANES,
                               _ZPIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        raw = ctypes.string_at(image.contents.data, 4)
        _x11.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
        _x11.XFree(ctypes.cast(image, ctypes.c_void_p))
        return raw[2], raw[1], raw[0]

    def grab(self, path, x, y, width, height):
        """The screen's pixels in the rectangle, popups over the window included."""
        image = _x11.XGetImage(self.display, _x11.XDefaultRootWindow(self.display), x, y, width, height,
                               _ALL_PLANES, _ZPIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f"{im.bits_per_pixel} bits a pixel")
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            if im.bytes_per_line != im.width * 4:
                raw = b"".join(raw[r * im.bytes_per_line:r * im.bytes_per_line + im.width * 4] for r in range(im.height))
            rgb = bytearray(im.width * im.height * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]   # BGRX to RGB
            data = _png(im.width, im.height, bytes(rgb))
        finally:
            _x11.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
            _x11.XFree(ctypes.cast(image, ctypes.c_void_p))
        with open(path, "wb") as f:
            f.write(data)
        return data

# Prints "r g b" of one pixel of an xwd screen dump: pixel.py DUMP X Y.
import struct
import sys

data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, width, height = header[0], header[4], header[5]
bits_per_pixel, bytes_per_line, colours = header[11], header[12], header[19]
x, y = int(sys.argv[2]), int(sys.argv[3])
if not (0 <= x < width and 0 <= y < height):
    sys.exit("outside the screen")
# xwd writes 24-bit pixels packed, each line padded to bytes_per_line.
size = max(3, bits_per_pixel // 8)
at = header_size + colours * 12 + y * bytes_per_line + x * size
b, g, r = data[at], data[at + 1], data[at + 2]
print(r, g, b)

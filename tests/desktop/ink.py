# Counts the pixels of a rectangle of an xwd screen dump that stand out:
#   ink.py DUMP X Y WIDTH HEIGHT          those unlike the rectangle's commonest colour
#   ink.py DUMP X Y WIDTH HEIGHT dark     those darker than mid-grey (text)
# An empty chart or list is one colour; drawn data or a line of text is not.
import collections
import struct
import sys

data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, width, height = header[0], header[4], header[5]
bits_per_pixel, bytes_per_line, colours = header[11], header[12], header[19]
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
dark = len(sys.argv) > 6 and sys.argv[6] == "dark"
size = max(3, bits_per_pixel // 8)
counts = collections.Counter()
for y in range(max(0, y0), min(height, y0 + h)):
    line = header_size + colours * 12 + y * bytes_per_line
    for x in range(max(0, x0), min(width, x0 + w)):
        at = line + x * size
        counts[(data[at + 2], data[at + 1], data[at])] += 1
if not counts:
    sys.exit("outside the screen")
if dark:
    print(sum(n for (r, g, b), n in counts.items() if r + g + b < 3 * 110))
else:
    print(sum(counts.values()) - counts.most_common(1)[0][1])

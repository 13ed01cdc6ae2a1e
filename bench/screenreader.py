# A screen reader's ear for the key benchmark: registers with the accessibility bus for the
# events a screen reader follows while the user types (text changes, caret moves, selections),
# so that programs send them, and counts them; ended by its process id. Prints the count to the
# named file each time one arrives.
#   /usr/bin/python3 screenreader.py COUNT-FILE
import sys

import pyatspi

count = 0


def heard(event):
    global count
    count += 1
    with open(sys.argv[1], "w") as out:
        out.write("%d\n" % count)


pyatspi.Registry.registerEventListener(
    heard, "object:text-changed", "object:text-caret-moved", "object:text-selection-changed"
)
pyatspi.Registry.start()

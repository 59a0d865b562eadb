# A GTK 3 text view in a window of its own: GTK reads key events on its main
# thread and answers pings. Prints "WINDOW <id>" once mapped, answers "text"
# on stdin with "TEXT <hex of UTF-8>".
#   python3 TextReceiverGtk.py
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401  (GdkX11 gives get_xid)

window = Gtk.Window(title="text receiver")
window.set_default_size(400, 200)
window.move(20, 20)
window.connect("destroy", Gtk.main_quit)
view = Gtk.TextView()
window.add(view)


def answer(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    if line.strip() == "text":
        buffer = view.get_buffer()
        text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
        print("TEXT " + text.encode("utf-8").hex(), flush=True)
    return True


def mapped(widget, event):
    print("WINDOW %d" % window.get_window().get_xid(), flush=True)
    return False


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, answer)
window.connect("map-event", mapped)
window.show_all()
view.grab_focus()
Gtk.main()

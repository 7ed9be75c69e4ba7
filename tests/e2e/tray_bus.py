"""A stand-in for the desktop's tray on the session bus it is started on: the
StatusNotifierWatcher (org.kde.StatusNotifierWatcher at /StatusNotifierWatcher)
and the host that shows the items registered with it.

Everything it sees is written to standard output as JSON lines: {"ready":
true} once the watcher's name is owned, {"registered": service, "sender": …}
for each RegisterStatusNotifierItem, {"unregistered": service} when that
service leaves the bus. A JSON line on standard input asks the bus for
something, as a host does; the answer comes back as {"tag": …, "reply": …}
or {"tag": …, "error": …}:
    {"tag": "p", "call": [service, path, interface, method, signature, args]}
where an argument {"variant": signature, "value": …} is a value of type v.
Byte arrays come back as lists of numbers."""

import json
import os
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""
NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"


def plain(value):
    """A D-Bus value unpacked into something JSON can write."""
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


class StandIn:
    def __init__(self):
        self.connection = None
        self.pending = b""
        self.items = {}  # service → its name watch

    def write(self, record):
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            # A path alone names an object of the sender's, as watchers read it.
            name = sender if service.startswith("/") else service
            self.write({"registered": service, "sender": sender})
            if name not in self.items:
                self.items[name] = Gio.bus_watch_name_on_connection(
                    connection, name, Gio.BusNameWatcherFlags.NONE, None, self.on_vanished)
            connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_vanished(self, connection, name):
        watch = self.items.pop(name, None)
        if watch is not None:
            Gio.bus_unwatch_name(watch)
            self.write({"unregistered": name})
            connection.emit_signal(None, PATH, NAME, "StatusNotifierItemUnregistered",
                                   GLib.Variant("(s)", (name,)))

    def on_command(self, channel, condition):
        chunk = os.read(sys.stdin.fileno(), 65536)
        if not chunk:
            loop.quit()
            return False
        self.pending += chunk
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.run(json.loads(line))
        return True

    def run(self, command):
        tag = command.get("tag")
        service, path, interface, method, signature, args = command["call"]
        # {"variant": signature, "value": …} stands for a value of type v.
        args = [GLib.Variant(a["variant"], a["value"]) if isinstance(a, dict) and "variant" in a
                else a for a in args]
        parameters = GLib.Variant(signature, tuple(args)) if signature else None

        def done(connection, result):
            try:
                reply = connection.call_finish(result)
                self.write({"tag": tag, "reply": plain(reply.unpack()) if reply else None})
            except GLib.Error as error:
                self.write({"tag": tag, "error": error.message,
                            "name": Gio.DBusError.get_remote_error(error)})

        # Asynchronous: the program may call the watcher meanwhile.
        self.connection.call(service, path, interface, method, parameters, None,
                             Gio.DBusCallFlags.NONE, 10000, None, done)

    def on_bus(self, connection, name):
        self.connection = connection
        info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
        connection.register_object(PATH, info, self.on_call, self.on_get, None)

    def on_name(self, connection, name):
        connection.emit_signal(None, PATH, NAME, "StatusNotifierHostRegistered", None)
        self.write({"ready": True})

    def on_name_lost(self, connection, name):
        self.write({"error": "the watcher's name is taken"})
        loop.quit()


stand_in = StandIn()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, stand_in.on_bus,
                 stand_in.on_name, stand_in.on_name_lost)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, stand_in.on_command)
loop = GLib.MainLoop()
loop.run()

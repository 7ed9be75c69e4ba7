"""A stand-in for the desktop's notification server
(org.freedesktop.Notifications) on the session bus it is started on.

Each call it receives is written to standard output as one JSON line, e.g.
{"call": "Notify", "id": 1, "app_name": …, "summary": …, "body": …,
"actions": […], "hints": {…}}; {"ready": true} comes first, once the name is
owned. A JSON line on standard input such as {"emit": "ActionInvoked",
"signature": "(us)", "args": [1, "default"]} sends that signal, as a server
does when the user clicks the notification; {"hold": true} keeps the answers
to Notify (each call is still written as it comes) until {"hold": false},
as a busy server does; each is acknowledged with {"holding": …}. It reads
markup in bodies, as most servers do."""

import json
import os
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface></node>"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


class StandIn:
    def __init__(self):
        self.connection = None
        self.pending = b""  # the start of a command line not read whole yet
        self.last_id = 0
        self.holding = False
        self.held = []  # answers to Notify not sent yet, in order

    def write(self, record):
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
            if replaces:
                notification = replaces
            else:
                self.last_id += 1
                notification = self.last_id
            self.write({"call": "Notify", "id": notification, "app_name": app_name,
                        "replaces_id": replaces, "icon": icon, "summary": summary, "body": body,
                        "actions": actions, "hints": {k: str(v) for k, v in hints.items()},
                        "timeout": timeout})
            answer = (invocation, GLib.Variant("(u)", (notification,)))
            if self.holding:
                self.held.append(answer)
            else:
                answer[0].return_value(answer[1])
        elif method == "CloseNotification":
            self.write({"call": "CloseNotification", "id": parameters.unpack()[0]})
            invocation.return_value(None)
        elif method == "GetCapabilities":
            self.write({"call": "GetCapabilities"})
            # Markup in bodies, as GNOME Shell's and most servers read it.
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
        else:
            self.write({"call": method})
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))

    def on_command(self, channel, condition):
        # Straight from the descriptor: a buffered reader would keep a second
        # line where this watch never looks.
        chunk = os.read(sys.stdin.fileno(), 65536)
        if not chunk:
            loop.quit()
            return False
        self.pending += chunk
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.obey(json.loads(line))
        return True

    def obey(self, command):
        if "hold" not in command:
            return self.emit(command)
        self.holding = command["hold"]
        if not self.holding:
            for invocation, value in self.held:
                invocation.return_value(value)
            self.held = []
        self.write({"holding": self.holding})

    def emit(self, command):
        # To everyone, as servers do: clients match on the sender.
        self.connection.emit_signal(None, PATH, NAME, command["emit"],
                                    GLib.Variant(command["signature"], tuple(command["args"])))
        self.connection.flush_sync(None)
        self.write({"emitted": command["emit"], "args": command["args"]})

    def on_bus(self, connection, name):
        self.connection = connection
        info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
        connection.register_object(PATH, info, self.on_call, None, None)

    def on_name(self, connection, name):
        self.write({"ready": True})

    def on_name_lost(self, connection, name):
        self.write({"error": "the name is taken"})
        loop.quit()


stand_in = StandIn()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, stand_in.on_bus,
                 stand_in.on_name, stand_in.on_name_lost)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, stand_in.on_command)
loop = GLib.MainLoop()
loop.run()

#pragma once
// GTK's accessibility bridge asks the session bus where the accessibility bus
// is (org.a11y.Bus.GetAddress) while GTK starts, on the main thread, and
// waits for libdbus's 25-second timeouts: a session bus that accepts
// connections and never answers kept the window from showing for most of a
// minute. The question is asked here first, with a short bound: the answer
// goes to the bridge and to the engine's processes in AT_SPI_BUS_ADDRESS, so
// none of them asks the session bus again; without an answer in time the
// bridge is off for this run (NO_AT_BRIDGE) and standard error says so.
// Screen readers keep working wherever the session bus answers.

namespace quorvane::host {

// Main thread, before GTK starts and before the main loop runs.
void find_accessibility_bus();

}  // namespace quorvane::host

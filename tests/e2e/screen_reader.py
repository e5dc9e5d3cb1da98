"""Reads the running sievix through AT-SPI, as a screen reader does, and drives it with xdotool.

    screen_reader.py MAIN_WINDOW_ID WORK_FOLDER

Run by screen_reader.sh with Debian's /usr/bin/python3 (pyatspi) on the test's own session
bus. Checks the main window, a message box and the About window: the role and the name a
reader says for every control, no picture without a name, the order Tab takes, and that the
status label's new text reaches the reader during a run. Prints every fault and ends with
status 1 if there was one.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

MAIN_TITLE = "Sievix (Line Sifting Utility)"
main_window_id, work = sys.argv[1], sys.argv[2]
faults = []


def expect(condition, fault):
    if not condition:
        faults.append(fault)
        print("screen_reader: " + fault, file=sys.stderr)
    return condition


def pump(seconds, done):
    """Handles the bus's events until done() holds or the time is up."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if done():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)


def keys(*names, window=None):
    if window is not None:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False,
                       stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)


def x_window(title):
    """The X window with this title (a message box's), waited for."""
    for _ in range(100):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "sievix":
            return app
    return None


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def top_window(role, name_test, seconds=15):
    """The program's shown top-level window with this role whose name passes name_test."""
    found = []

    def look():
        app = application()
        try:
            found[:] = [w for w in (app or []) if w is not None and w.getRoleName() == role
                        and showing(w) and name_test(w.name)]
        except GLib.GError:
            # A window that closed while it was being looked at is not there.
            found[:] = []
            return False
        return bool(found)

    pump(seconds, look)
    return found[0] if found else None


def labels_of(accessible):
    return [relation.getTarget(i).name for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]


def spoken_name(accessible):
    """What a reader says a control is. A drop-down list's name on Linux is its chosen entry:
    the reader names the list by the label that labels it."""
    if accessible.getRoleName() == "combo box":
        return " ".join(labels_of(accessible))
    return accessible.name


def shown_controls(window):
    return [(child.getRoleName(), spoken_name(child)) for child in window
            if showing(child) and child.getRoleName() != "menu bar"]


def expect_every_control_named(window, where):
    """Nothing a reader reaches is nameless: no picture, no control that takes the focus."""
    def walk(accessible):
        for child in accessible:
            if child is None or not showing(child):
                continue
            role = child.getRoleName()
            focusable = child.getState().contains(pyatspi.STATE_FOCUSABLE)
            if role == "image" or (focusable and role not in ("list", "panel")):
                expect(spoken_name(child).strip() != "",
                       f"{where}: a {role} without a name a reader could say")
            walk(child)
    walk(window)


# The control that has the keyboard focus, as the reader is told: the last object whose focused
# state was set.
focus = {"control": None}


def on_focus(event):
    if event.detail1 == 1:
        focus["control"] = event.source


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")


def focus_name():
    control = focus["control"]
    if control is not None:
        try:
            return spoken_name(control)
        except GLib.Error:  # gone with its window
            focus["control"] = None
    # No news yet: the focused object the tree shows, the innermost one.
    app = application()
    found = [] if app is None else pyatspi.findAllDescendants(
        app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED) and showing(a))
    return spoken_name(found[-1]) if found else None


def wait_for_focus(name, seconds=10):
    return pump(seconds, lambda: focus_name() == name)


def tab_stops(window=None, most=15):
    """The controls Tab reaches from the focused one, until it comes back to it."""
    start = focus_name()
    stops = []
    for _ in range(most):
        before = focus_name()
        keys("Tab", window=window)
        pump(5, lambda: focus_name() != before)
        stops.append(focus_name())
        if stops[-1] == start:
            break
    return stops


def check_main_window():
    frame = top_window("frame", lambda name: name == MAIN_TITLE)
    if not expect(frame is not None, f'no frame named "{MAIN_TITLE}"'):
        return None
    expected = [
        ("label", "Input File:"), ("text", "Input File"),
        ("push button", "Browse for Input File"),
        ("label", "Output File:"), ("text", "Output File"),
        ("label", "Keep only lines that ..."),
        ("combo box", "Condition 1"), ("text", "Text 1"), ("combo box", "Join With"),
        ("check box", "Case Sensitive"), ("push button", "Ok"),
        ("label", "Examining Line: 0"),
    ]
    actual = shown_controls(frame)
    expect(actual == expected, f"main window: controls {actual}, expected {expected}")
    for child in frame:
        if child.getRoleName() == "text" and child.name in ("Input File", "Output File"):
            expect(labels_of(child) == [child.name + ":"],
                   f"main window: {child.name} is labelled by {labels_of(child)}")
    menus = [item.name for bar in frame if bar.getRoleName() == "menu bar" for item in bar]
    expect(menus == ["File", "Edit", "Help"], f"main window: menus {menus}")
    expect_every_control_named(frame, "main window")
    return frame


def check_tab_order_of_main_window():
    expect(wait_for_focus("Input File"), f"main window: focus at start in {focus_name()}")
    stops = tab_stops(main_window_id)
    expected = ["Browse for Input File", "Output File", "Condition 1", "Text 1", "Join With",
                "Case Sensitive", "Ok", "Input File"]
    expect(stops == expected, f"main window: Tab reaches {stops}, expected {expected}")


def find_control(window, role, name):
    for child in window:
        if child.getRoleName() == role and spoken_name(child) == name:
            return child
    return None


def check_run_and_its_report(frame):
    """A run by the keyboard: the status label's news is told to the reader, then the report
    box is read and answered No."""
    lines = "".join(f"line {n} {'keep' if n % 3 == 0 else 'drop'}\n" for n in range(1, 121))
    with open(f"{work}/input.txt", "w", encoding="utf-8") as f:
        f.write(lines)
    for name, text in (("Input File", f"{work}/input.txt"), ("Output File", f"{work}/output.txt"),
                       ("Text 1", "keep")):
        control = find_control(frame, "text", name)
        if expect(control is not None, f"main window: no text box {name}"):
            control.queryEditableText().setTextContents(text)

    news = []

    def on_name_change(event):
        if event.source.getRoleName() == "label":
            news.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name_change,
                                           "object:property-change:accessible-name")
    keys("alt+o", window=main_window_id)
    report = top_window("alert", lambda name: name == "Process Complete")
    pump(0.5, lambda: False)  # the last news, if any is still on its way
    pyatspi.Registry.deregisterEventListener(on_name_change,
                                             "object:property-change:accessible-name")
    if not expect(report is not None, "no Process Complete box after Alt+O"):
        return
    expect("Examining Line: 100" in news,
           f"the status label's news during the run did not reach the reader: {news}")
    status = [c.name for c in frame if c.getRoleName() == "label" and c.name.startswith("Exam")]
    expect(status == ["Examining Line: 100"], f"status label after the run: {status}")

    actual = shown_controls(report)
    expected = [("image", "Question"),
                ("label", "Lines Kept: 40\nLines Removed: 80\n\nView/Edit Output File Now?")]
    expect(actual[:2] == expected, f"report box: {actual[:2]}, expected {expected}")
    buttons = [spoken_name(b) for b in pyatspi.findAllDescendants(
        report, lambda a: a.getRoleName() == "push button")]
    expect(buttons == ["Yes", "No"], f"report box: buttons {buttons}")
    expect_every_control_named(report, "report box")

    box = x_window("Process Complete")
    expect(wait_for_focus("Yes"), f"report box: focus at start in {focus_name()}")
    stops = tab_stops(box)
    expect("No" in stops and stops[-1] == "Yes", f"report box: Tab reaches {stops}")
    keys("alt+n", window=box)
    expect(pump(10, lambda: top_window("alert", lambda name: True, seconds=0) is None),
           "the report box did not close on Alt+N")


def check_second_row(frame):
    """Choosing a joiner shows the second row, named and in Tab's way after the first."""
    joiner = find_control(frame, "combo box", "Join With")
    if not expect(joiner is not None, "main window: no list Join With"):
        return
    for _ in range(12):
        if focus_name() == "Join With":
            break
        before = focus_name()
        keys("Tab", window=main_window_id)
        pump(5, lambda: focus_name() != before)
    expect(focus_name() == "Join With", f"Tab did not reach Join With ({focus_name()})")
    keys("Down", window=main_window_id)  # "And"
    expect(wait_for_focus("Condition 2"), f"focus after a joiner: {focus_name()}")
    expect(joiner.name == "And", f'the joiner list\'s chosen entry reads "{joiner.name}"')
    stops = tab_stops(main_window_id)
    expected = ["Text 2", "Case Sensitive", "Ok", "Input File", "Browse for Input File",
                "Output File", "Condition 1", "Text 1", "Join With", "Condition 2"]
    expect(stops == expected, f"main window with two rows: Tab reaches {stops}")


def menu_open(name):
    app = application()
    return app is not None and pyatspi.findDescendant(
        app, lambda a: a.getRoleName() == "popup menu" and showing(a)
        and a.parent is not None and a.parent.name == name) is not None


def check_about_window():
    keys("alt+h", window=main_window_id)
    expect(pump(10, lambda: menu_open("Help")),
           f"Alt+H did not open the Help menu (the focus is in {focus_name()})")
    keys("a")
    about = top_window("dialog", lambda name: name == "About Sievix")
    if not expect(about is not None, 'no dialog named "About Sievix" after Help, About'):
        return
    actual = shown_controls(about)
    version = next((name for role, name in actual if name.startswith("Version ")), "")
    notices = [name for role, name in actual[4:6]]
    expected = [("label", "Sievix"), ("label", "trademark"), ("label", "(Line Sifting Utility)"),
                ("label", version)] + [("label", n) for n in notices] + [
                ("push button", "Ok"), ("push button", "Check for Updates Online ...")]
    expect(version != "" and actual == expected and all(notices),
           f"About window: controls {actual}")
    expect_every_control_named(about, "About window")
    expect(wait_for_focus("Ok"), f"About window: focus at start in {focus_name()}")
    stops = tab_stops()
    expect(stops == ["Check for Updates Online ...", "Ok"], f"About window: Tab reaches {stops}")
    keys("Return")
    expect(pump(15, lambda: top_window("dialog", lambda name: True, seconds=0) is None),
           "the About window did not close on Enter")


def main():
    frame = check_main_window()
    if frame is not None:
        check_tab_order_of_main_window()
        check_run_and_its_report(frame)
        check_second_row(frame)
        check_about_window()
    return 1 if faults else 0


sys.exit(main())

"""Drives the real Corvelle window through AT-SPI, as a user's assistive tool would: finding the
program's window on the accessibility bus, pressing buttons and tabs, reading and typing text."""
import time

import pyatspi


def wait_for(condition, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit("gave up waiting for " + what)


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "Corvelle" and app.get_process_id() == pid:
            return app
    return None


def find(app, role, name):
    """The control of ROLE and NAME on the tab that shows, else on any tab."""
    found = [node for node in walk(app) if node.getRole() == role and node.name == name]
    for node in found:
        if node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return found[0] if found else None


def press(app, role, name):
    node = find(app, role, name)
    if node is None:
        return False
    node.queryAction().doAction(0)
    return True


def text_field(app, name):
    for role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT):
        node = find(app, role, name)
        if node is not None:
            return node
    raise SystemExit("no text field named %r" % name)


def type_text(app, name, text):
    text_field(app, name).queryEditableText().setTextContents(text)


def read_text(app, name):
    field = text_field(app, name).queryText()
    return field.getText(0, field.characterCount)


def checked(app, role, name):
    node = find(app, role, name)
    return node is not None and node.getState().contains(pyatspi.STATE_CHECKED)

"""Reads the running Corvelle window through AT-SPI, as screen readers do, and checks that every
text field, list, button, choice and progress bar of each tab has a non-empty accessible name,
unique on its tab. Prints what it found; exits 1 on a missing or repeated name, 2 when the window never
appeared on the accessibility bus."""
import sys
import time

import pyatspi

NAMED_ROLES = {
    pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_COMBO_BOX,
}


def find_application(name, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def check_tab(application, tab_name):
    names = {}
    problems = []
    for node in walk(application):
        if node.getRole() not in NAMED_ROLES or not showing(node):
            continue
        name = node.name or ""
        role = node.getRoleName()
        if not name:
            problems.append("%s: a %s without a name" % (tab_name, role))
        elif name in names:
            problems.append("%s: two controls named %r (%s, %s)" % (tab_name, name, names[name], role))
        names[name] = role
    print("%s: %s" % (tab_name, ", ".join("%s (%s)" % item for item in sorted(names.items()))))
    return problems


def main():
    application = find_application("Corvelle")
    if application is None:
        print("the window did not appear on the accessibility bus")
        return 2
    tab_list = next(node for node in walk(application)
                    if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)
    tabs = [(tab, tab.name) for tab in walk(tab_list) if tab.getRole() == pyatspi.ROLE_PAGE_TAB]
    problems = []
    for tab, name in tabs:
        tab.queryAction().doAction(0)  # the tab's own action: switch to it
        time.sleep(0.3)
        problems += check_tab(application, name)
    if len(tabs) != 4:
        problems.append("%d tabs instead of 4" % len(tabs))
    for problem in problems:
        print("PROBLEM: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

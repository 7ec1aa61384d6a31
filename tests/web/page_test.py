#!/usr/bin/python3
"""The web page in headless Chromium, compared with the native headless host.

  page_test.py TEST TRESKO_BINARY SOURCE_DIR PAGE_DIR

TEST is one of:
  boot-click-escape    the page boots to the desktop, a real click on an icon
                       opens its window, Escape ends the shell and the page
                       says so; every picture equals the headless host's
  edit-persists-reset  a script edited and one added in the panel are kept
                       across a reload, as an icon and as what its icon runs;
                       an empty boot script ends the shell with a run-time
                       error the page shows; the reset brings the bundled
                       desktop back, also after a reload
  check-script         the page's script checker, called while the shell
                       runs, finds in scripts of any bytes what
                       tresko --check finds in them

Exits 77 (skipped) where Chromium, Selenium or the web build is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from browser import fail  # noqa: E402

# The clicks the real-window test makes too: one that takes the focus from
# the welcome window, then the COLOURS icon, whose window opens after the
# two one-second pauses that follow an icon click.
CLICKS = [
    "at 11 move 600 200", "at 11 press left", "at 11.3 release left",
    "at 12.8 move 45 135", "at 12.8 press left", "at 13.1 release left",
]
EVENTS = ["shot 10.5 desktop", *CLICKS, "shot 17 colours", "at 18 key esc"]

EDITED = "newwin 1 300 40 edited\nprint 10 36 changed 4\nprint 10 60 by_the_page 1\n"
ADDED = ("note.txt", "newwin 0 100 300 note\nprint added\n")

BOOT_TIMEOUT = 40  # seconds: nine of pauses, the rest for a loaded machine
WINDOW_TIMEOUT = 20


def open_colours(page, expected, font, what):
    page.click_screen(600, 200)
    time.sleep(1.5)
    page.click_screen(45, 135)
    page.wait_for_picture(expected, font, WINDOW_TIMEOUT, what)


def boot_click_escape(page, refs, font):
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after start-up")
    open_colours(page, refs["colours"], font, "the COLOURS window after a click on its icon")
    from selenium.webdriver.common.keys import Keys
    page.key(Keys.ESCAPE)
    page.wait_for_state("The shell has ended.", 15)
    page.wait_for_picture(refs["last"], font, 5, "the screen after Escape")
    if not page.js("return !document.getElementById('again').hidden"):
        fail("the page offers no way to start again")


def panel_button(page, text):
    for button in page.driver.find_elements("css selector", "#scripts button"):
        if button.text == text:
            return button
    fail(f"the panel lists no script {text}")


def edit_script(page, name, text):
    panel_button(page, name).click()
    area = page.driver.find_element("id", "text")
    area.clear()
    if text:
        area.send_keys(text)
    page.driver.find_element("css selector", "#editor button[type=submit]").click()
    note = page.js("return document.getElementById('note').textContent")
    if not note.startswith(f"Saved desk/{name}"):
        fail(f"saving {name}: the panel says {note!r}")


def editor_text(page, name):
    panel_button(page, name).click()
    return page.js("return document.getElementById('text').value")


def wait_for_panel(page):
    deadline = time.monotonic() + BOOT_TIMEOUT
    while time.monotonic() < deadline:
        if page.driver.find_elements("css selector", "#scripts button"):
            return
        time.sleep(0.1)
    fail("the panel never listed the scripts")


def add_script(page, file_name):
    field = page.driver.find_element("id", "new-name")
    field.send_keys(file_name.split(".")[0])
    page.driver.find_element("css selector", "#add-script button").click()
    panel_button(page, file_name)


def script_names(page):
    return [b.text for b in page.driver.find_elements("css selector", "#scripts button")]


def edit_persists_reset(page, refs, edited_refs, font, bundled_colours):
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after start-up")
    bundled_names = script_names(page)
    edit_script(page, "colours.txt", EDITED)
    add_script(page, ADDED[0])
    edit_script(page, *ADDED)

    page.driver.refresh()
    page.wait_for_picture(edited_refs["desktop"], font, BOOT_TIMEOUT, "the desktop with the added icon after a reload")
    open_colours(page, edited_refs["colours"], font, "the edited script's window after a reload")
    if editor_text(page, "colours.txt") != EDITED:
        fail("after a reload the editor does not show the edited script")

    # An empty boot script is a run-time error of the shell's own.
    edit_script(page, "boot.txt", "")
    page.driver.find_element("id", "restart").click()
    page.wait_for_state("run-time error", BOOT_TIMEOUT)
    state = page.state()
    if "Input past end of file" not in state or "boot.txt" not in state.lower():
        fail(f"the page does not give the run-time error's message: {state!r}")

    page.driver.find_element("id", "reset").click()
    page.driver.switch_to.alert.accept()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after the reset")
    open_colours(page, refs["colours"], font, "the bundled COLOURS window after the reset")
    if editor_text(page, "colours.txt") != bundled_colours:
        fail("after the reset the editor does not show the bundled script")

    page.driver.refresh()
    wait_for_panel(page)
    if editor_text(page, "colours.txt") != bundled_colours or script_names(page) != bundled_names:
        fail(f"after the reset and a reload the bundled scripts are not back: {script_names(page)}")


# Scripts with findings of several kinds, bytes above 127 among them.
CHECKED = [
    ("broken.txt", b"newwin 0 240 180 my window\nPRINT hello\nprint Hi from my script!\n"
                   b"print apr\xc3\xa8s\ngoto nowhere\nsleep 1s\n"),
    ("boot.txt", b"newwin 0 400 130 Welcome\xffto\xfftresko\nprint \xe8t\xe9\tx\n"),
    ("clean.txt", b"newwin 1 10 10 clean\nprint 10 40 two\xffwords 4\n"),
]


def check_script(page, binary, start_dir, work):
    page.open()
    wait_for_panel(page)
    for name, script in CHECKED:
        path = os.path.join(work, name)
        with open(path, "wb") as out:
            out.write(script)
        # In the bundled start directory, whose tresko.ini the page has too.
        native = subprocess.run([binary, "--check", path], cwd=start_dir, capture_output=True, check=False)
        prefix = path.encode() + b":"
        expected = b"".join(line[len(prefix):].lstrip() + b"\n" for line in native.stdout.splitlines()
                            if line.startswith(prefix)).decode()
        found = page.js(
            "const name = new TextEncoder().encode(arguments[0] + '\\0');"
            "const bytes = new Uint8Array(arguments[1]);"
            "const at = Module._web_script_buffer(name.length + bytes.length);"
            "Module.HEAPU8.set(name, at);"
            "Module.HEAPU8.set(bytes, at + name.length);"
            "return Module.UTF8ToString(Module._web_check_script(at, at + name.length, bytes.length));",
            name, list(script))
        if found != expected:
            fail(f"the page's checker on {name} says\n{found}\nwhere tresko --check says\n{expected}")
        if name != "clean.txt" and not found:
            fail(f"the page's checker finds nothing in {name}")


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("boot-click-escape", "edit-persists-reset", "check-script"):
        print(__doc__)
        return 2
    test = sys.argv[1]
    binary, source, page_dir = (os.path.abspath(a) for a in sys.argv[2:])
    font = open(os.path.join(source, "data", "fonts", "pc8x8.bin"), "rb").read()
    work = tempfile.mkdtemp(prefix="tresko-web-test.")
    page = None
    try:
        bundled = browser.copy_start_dir(source, work, "bundled")
        refs = browser.headless_shots(binary, bundled, EVENTS, os.path.join(work, "bundled-shots"))
        page = browser.Page(page_dir)
        if test == "boot-click-escape":
            boot_click_escape(page, refs, font)
        elif test == "check-script":
            check_script(page, binary, bundled, work)
        else:
            edited = browser.copy_start_dir(source, work, "edited")
            with open(os.path.join(edited, "desk", "colours.txt"), "w") as out:
                out.write(EDITED)
            with open(os.path.join(edited, "desk", ADDED[0]), "w") as out:
                out.write(ADDED[1])
            edited_refs = browser.headless_shots(binary, edited, EVENTS, os.path.join(work, "edited-shots"))
            for name in ("desktop", "colours"):
                if browser.differences(refs[name], edited_refs[name], font) == 0:
                    fail(f"the edited start directory's {name} picture is the bundled one")
            colours = open(os.path.join(source, "demo", "desk", "colours.txt"), "rb").read().decode("latin-1")
            edit_persists_reset(page, refs, edited_refs, font, colours)
    finally:
        if page:
            page.close()
        shutil.rmtree(work, ignore_errors=True)
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())

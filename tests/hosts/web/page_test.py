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
  layout               at each view size of a table, the screen's scale and
                       place and the panel's place; editing a script moves
                       neither; full screen and back; the guide's link
                       (screenshots to $TRESKO_WEB_SHOTS if set)
  two-tabs             a script added in one tab outlives the other tab's
                       restart, and that tab's desktop shows its icon
  touch                on a phone (mobile emulation): a tap clicks, tap,
                       slide, tap drags a window, a long press closes it, and
                       the on-screen Escape ends the shell
  keyboard             the keyboard alone: Tab stays in the screen, Shift+Tab
                       leaves it, every control of the panel is reached with
                       a visible focus, a script is added, the saver's delay
                       set and the shell restarted on them; the saver starts
                       and the on-screen Wake ends it
  upload-refused       files the shell cannot draw are refused, each with its
                       reason; replacing a picture asks first
  share                a session that runs every bundled script, drags,
                       closes, uploads, sets, captures, exports, imports and
                       resets with a clean console; the export imported into
                       a fresh profile shows the desktop a native run of the
                       exported start directory shows
  check-script         the page's script checker, called while the shell
                       runs, finds in scripts of any bytes what
                       tresko --check finds in them, for the settings given,
                       and what it says of a file that never runs
  editor-findings      a script typed into the editor shows tresko --check's
                       findings beside their lines and in a list, the
                       stand-in byte as the mark one types (Shift+Space);
                       fixing a line takes its finding away; a file that
                       never runs is listed without a line

Exits 77 (skipped) where Chromium, Selenium or the web build is missing.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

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


# The list is built anew after every change to the desk, so buttons are looked up in one
# script call and a click that meets a list just replaced looks again.
def panel_button(page, text, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        button = page.js(
            "return [...document.querySelectorAll('#scripts button')]"
            ".find(b => b.innerText.trim() === arguments[0]) || null", text)
        if button is not None:
            return button
        if time.monotonic() > deadline:
            fail(f"the panel lists no script {text}")
        time.sleep(0.05)


def alert_now(page, timeout=10):
    """The page's dialog, once it has opened: it opens after the file is read."""
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
    return WebDriverWait(page.driver, timeout).until(expected_conditions.alert_is_present())


def click_panel_button(page, text):
    from selenium.common.exceptions import StaleElementReferenceException
    for _ in range(20):
        try:
            panel_button(page, text).click()
            return
        except StaleElementReferenceException:
            time.sleep(0.05)
    fail(f"the panel's button {text} was replaced at every click")


def edit_script(page, name, text):
    click_panel_button(page, name)
    area = page.driver.find_element("id", "text")
    area.clear()
    if text:
        area.send_keys(text)
    page.driver.find_element("css selector", "#editor button[type=submit]").click()
    # The note comes once the browser's store has the file.
    page.wait_for_note(f"Saved desk/{name}")


def editor_text(page, name):
    click_panel_button(page, name)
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
    return page.js("return [...document.querySelectorAll('#scripts button')]"
                   ".map(b => b.innerText.trim())")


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
    alert_now(page).accept()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after the reset")
    open_colours(page, refs["colours"], font, "the bundled COLOURS window after the reset")
    if editor_text(page, "colours.txt") != bundled_colours:
        fail("after the reset the editor does not show the bundled script")

    page.driver.refresh()
    wait_for_panel(page)
    if editor_text(page, "colours.txt") != bundled_colours or script_names(page) != bundled_names:
        fail(f"after the reset and a reload the bundled scripts are not back: {script_names(page)}")


# ---- The page at each size ----

# (name, window or phone, the panel's place, the screen's scale in device
# pixels per picture pixel). A desktop browser's view is its window less
# about 140 pixels of its own; at 1920 x 1080 twice the picture does not fit
# and once leaves most of the view empty, so the screen takes the largest
# scale that fits; at the others once fits and fills most of the room.
SIZES = [
    ("1920x1080", {"width": 1920, "height": 1080}, "beside", None),
    ("1280x720", {"width": 1280, "height": 720}, "beside", 1),
    ("1024x768", {"width": 1024, "height": 768}, "beside", 1),
    ("390x844", {"phone": (390, 844, 3)}, "below", None),
]


def layout_facts(page):
    return page.js("""
        const r = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        const v = document.documentElement;
        return {view: [v.clientWidth, v.clientHeight], ratio: devicePixelRatio, screen: r('screen'),
                monitor: r('monitor'), stage: r('stage'), panel: r('panel'), bar: r('bar'),
                scroll: [scrollX, scrollY, document.scrollingElement.scrollTop]};""")


def check_layout(page, name, place, scale):
    f = layout_facts(page)
    vw, vh = f["view"]
    s, m, p, st = f["screen"], f["monitor"], f["panel"], f["stage"]
    got = m["width"] * f["ratio"] / 640
    inside = lambda b: b["left"] >= 0 and b["top"] >= 0 and b["right"] <= vw + 0.5 and b["bottom"] <= vh + 0.5
    if not inside(m) or not inside(p) or not inside(f["bar"]):
        fail(f"{name}: the screen, its bar or the panel reaches out of the {vw} x {vh} view: {f}")
    if scale is not None and abs(got - scale) > 1e-6:
        fail(f"{name}: the screen is at {got:.3f} device pixels a pixel, not {scale}")
    if scale is None:
        # No whole scale fills the room: the screen fills it in one direction.
        if got == int(got) or (st["width"] - m["width"] > 2 and st["height"] - m["height"] > 2):
            fail(f"{name}: the screen ({m['width']} x {m['height']} at {got:.3f}) does not fill its room {st}")
    if abs((m["left"] - st["left"]) - (st["right"] - m["right"])) > 1:
        fail(f"{name}: the screen is not centred in its room: {m} in {st}")
    if place == "beside" and not (p["left"] >= m["right"] and p["top"] < m["bottom"]):
        fail(f"{name}: the panel is not beside the screen: {p}, screen {m}")
    if place == "below" and not p["top"] >= f["bar"]["bottom"]:
        fail(f"{name}: the panel is not below the screen and its keys: {p}, bar {f['bar']}")
    if abs(s["width"] - m["width"]) > 0.5 or abs(s["height"] - m["height"]) > 0.5:
        fail(f"{name}: the 640 x 480 canvas does not fill the screen: {s} in {m}")
    return f


def full_screen(page, name, before):
    """The button gives the screen and its keys the display, and back."""
    page.driver.find_element("id", "fullscreen").click()
    time.sleep(1)
    f = page.js("""const m = document.getElementById('monitor').getBoundingClientRect();
        return [document.fullscreenElement && document.fullscreenElement.id, innerWidth, innerHeight,
                m.left, m.top, m.right, m.bottom, document.activeElement.id];""")
    if f[0] != "display" or f[3] < 0 or f[4] < 0 or f[5] > f[1] or f[6] > f[2] or f[7] != "screen":
        fail(f"{name}: full screen does not give the screen the display, with the keyboard: {f}")
    page.driver.find_element("id", "fullscreen").click()
    time.sleep(1)
    if page.js("return document.fullscreenElement") or layout_facts(page)["monitor"] != before["monitor"]:
        fail(f"{name}: leaving full screen does not bring the page back as it was")


def layout(page_dir, refs, font):
    shots = os.environ.get("TRESKO_WEB_SHOTS")
    for name, where, place, scale in SIZES:
        page = browser.Page(page_dir, **where)
        try:
            page.open()
            page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, f"{name}: the desktop")
            before = check_layout(page, name, place, scale)
            if shots:
                if "phone" not in where:
                    page.move_pointer(60, 150)  # the pointer rests on an icon
                time.sleep(0.5)
                page.driver.save_screenshot(os.path.join(shots, f"web-{name}.png"))
            # Editing a long script scrolls neither the page nor the screen.
            click_panel_button(page, "story.txt")
            area = page.driver.find_element("id", "text")
            area.send_keys("\n".join(f"print line{n}" for n in range(40)))
            after = check_layout(page, f"{name}, editing", place, scale)
            if after["monitor"] != before["monitor"] or after["scroll"] != [0, 0, 0]:
                fail(f"{name}: editing moved the screen from {before['monitor']} to {after['monitor']}"
                     f" (scrolled {after['scroll']})")
            page.driver.find_element("id", "close-editor").click()
            if "phone" not in where:
                full_screen(page, name, before)
            if name == SIZES[0][0]:
                # The panel's link to the scripting guide, served with the page.
                page.driver.find_element("link text", "Scripting guide").click()
                page.driver.switch_to.window(page.driver.window_handles[-1])
                if page.driver.title != "Writing scripts for tresko" or "newwin" not in page.driver.page_source:
                    fail(f"the scripting guide's link opens {page.driver.title!r}")
            page.check_console(name)
        finally:
            page.close()


# ---- Two tabs ----

ALPHA = ("alpha.txt", "newwin 1 160 120 alpha\nprint 10 40 Hello! 1\n")


def two_tabs(page, refs, alpha_refs, font):
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "tab A: the desktop")
    tab_a = page.driver.current_window_handle
    page.driver.switch_to.new_window("tab")
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "tab B: the desktop")
    tab_b = page.driver.current_window_handle
    page.driver.switch_to.window(tab_a)
    add_script(page, ALPHA[0])
    page.driver.switch_to.window(tab_b)
    page.driver.find_element("id", "restart").click()
    page.wait_for_picture(alpha_refs["desktop"], font, BOOT_TIMEOUT, "tab B restarted: the desktop with alpha")
    page.driver.switch_to.window(tab_a)
    page.driver.refresh()
    wait_for_panel(page)
    if ALPHA[0] not in script_names(page) or editor_text(page, ALPHA[0]) != ALPHA[1]:
        fail(f"after tab B's restart, tab A lost {ALPHA[0]}: {script_names(page)}")
    page.check_console("two tabs")


# ---- Touch ----


def touch(page, refs_for, font):
    page.open()
    page.wait_for_state("running", BOOT_TIMEOUT)
    time.sleep(10.5)
    events, at = [], 20

    def did(what, *pixels_and_buttons):
        nonlocal at
        for item in pixels_and_buttons:
            if isinstance(item, tuple):
                events.append(f"at {at:.1f} move {item[0]} {item[1]}")
            else:
                events.append(f"at {at:.1f} press {item}")
                events.append(f"at {at + 0.1:.1f} release {item}")
            at += 0.2
        at += 3

    seen = []

    def refs_for_new(events):
        picture = refs_for(events)
        if any(browser.differences(p, picture, font) == 0 for p in seen):
            fail(f"the headless run shows nothing new after {events[-1]!r}")
        seen.append(picture)
        return picture

    away, _ = page.touch(600, 200)
    did("tap the desktop", away, "left")
    time.sleep(1.5)
    icon, _ = page.touch(45, 135)
    did("tap the COLOURS icon", icon, "left")
    page.wait_for_picture(refs_for_new(events), font, WINDOW_TIMEOUT, "a tap on the COLOURS icon")
    title, _ = page.touch(400, 50)
    did("tap its title bar", title, "left")
    time.sleep(1.5)
    down, up = page.touch(380, 200, to=(250, 260))
    did("slide", down, up)
    time.sleep(0.5)
    drop, _ = page.touch(250, 260)
    did("tap to put it down", drop, "left")
    page.wait_for_picture(refs_for_new(events), font, WINDOW_TIMEOUT, "tap, slide, tap: the window dragged")
    time.sleep(1.5)
    held, _ = page.touch(*drop, hold=0.9)
    did("a long press on its title bar", held, "right")
    page.wait_for_picture(refs_for_new(events), font, WINDOW_TIMEOUT, "a long press: the window closed")
    time.sleep(1.5)
    page.driver.find_element("css selector", "#keys button[data-key=Escape]").click()
    page.wait_for_state("The shell has ended.", 15)
    page.check_console("touch")


# ---- The keyboard alone ----


SAVER_MINUTES = 0.1
AWAY = (600, 440)  # a point of the desktop far from its icons and windows


def keyboard(page, note_refs, font):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    page.open()
    wait_for_panel(page)
    page.wait_for_state("running", BOOT_TIMEOUT)
    active = lambda: page.js("const e = document.activeElement; if (!e || e === document.body) return 'BODY';"
                             "return e.id || e.getAttribute('aria-label') || e.textContent.trim();")
    page.key(Keys.TAB)
    if active() != "screen":
        fail(f"the first Tab does not reach the screen: {active()!r}")
    page.key(Keys.TAB)
    if active() != "screen":
        fail(f"Tab left the screen, which should have it: {active()!r}")
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    if active() == "screen":
        fail("Shift+Tab does not leave the screen")
    # Every control shown, reached by Tab, each with a visible focus.
    controls = set(page.js("""
        return [...document.querySelectorAll('#display button, #panel button, #panel input, #panel select,'
                                            + '#panel textarea, #panel summary, #panel a')]
          .filter((e) => e.getClientRects().length && e.tabIndex >= 0 && !e.disabled)
          .filter((e) => { const d = e.closest('details'); return !d || d.open || e.parentElement === d; })
          .map((e) => e.id || e.getAttribute('aria-label') || e.textContent.trim());"""))
    reached = set()
    for _ in range(3 * len(controls) + 10):
        name = active()
        if name == "screen":
            break
        if name == "BODY":  # past the last control, in the browser's own
            page.key(Keys.TAB)
            continue
        outline = page.js("const s = getComputedStyle(document.activeElement);"
                          "return [s.outlineStyle, parseFloat(s.outlineWidth)];")
        if outline[0] == "none" or outline[1] < 1:
            fail(f"{name!r} has the focus but shows none ({outline})")
        reached.add(name)
        page.key(Keys.TAB)
    missing = controls - reached
    if missing:
        fail(f"Tab never reaches {sorted(missing)}")
    # A script added, the saver's delay set and the shell restarted, by the
    # keyboard alone.

    def tab_to(name):
        for _ in range(3 * len(controls) + 10):
            if active() == name:
                return
            page.key(Keys.TAB)
        fail(f"Tab never reaches {name!r}")

    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    tab_to("new-name")
    page.key("note" + Keys.ENTER)
    page.wait_for_note("Added desk/note.txt")
    tab_to("Settings")
    page.key(Keys.ENTER)
    tab_to("set-delay")
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
    page.key(f"{SAVER_MINUTES}" + Keys.ENTER)
    page.wait_for_note("Saved the settings")
    tab_to("restart")
    page.key(Keys.ENTER)
    page.wait_for_picture(note_refs["desktop"], font, BOOT_TIMEOUT, "the desktop with the script added by keyboard")
    # The saver starts once the desktop has the focus; Wake brings it back.
    page.click_screen(*AWAY)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        f = page.framebuffer()
        if f and f[2].count(0) > len(f[2]) * 0.8:
            break
        time.sleep(0.1)
    else:
        fail(f"the saver never started, {SAVER_MINUTES} minutes after a click on the desktop")
    time.sleep(1)
    page.driver.find_element("css selector", "#keys button[data-key=' ']").click()
    page.wait_for_picture(note_refs["awake"], font, 10, "the desktop after Wake ended the saver")
    page.check_console("the keyboard alone")


# ---- Pictures ----


def bmp(width, height, bits, compression=0, rows=None):
    palette = 4 << bits if bits <= 8 else 0
    row = (((width * bits + 7) // 8) + 3) // 4 * 4
    pixels = bytes(row * abs(height)) if rows is None else rows
    offset = 54 + palette
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 0, 0, 0, 0)
    return header + info + bytes(palette) + pixels


def icon(width, height, bits=4, png=False):
    image = b"\x89PNG\r\n\x1a\n" + bytes(64) if png else bmp(width, 2 * height, bits)[14:]
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, bits, len(image), 22) + image


REFUSED = [  # (file, bytes, what the page says)
    ("notapic.bmp", b"hello\n", "neither a BMP file nor an icon file"),
    ("mono.bmp", bmp(16, 16, 1), "1 bits a pixel"),
    ("packed.bmp", bmp(16, 16, 8, compression=1), "compressed"),
    ("short.bmp", bmp(16, 16, 8)[:-40], "cut short"),
    ("png.ico", icon(32, 32, png=True), "PNG"),
    ("topdown.bmp", bmp(16, -16, 4), "no rows"),
]


def upload(page, paths):
    page.driver.find_element("id", "upload").send_keys("\n".join(paths))


def picture_sizes(page):
    return page.js("return [...document.querySelectorAll('#pictures li')].map((li) => li.textContent)")


def upload_refused(page, work):
    page.open()
    wait_for_panel(page)
    before = picture_sizes(page)
    paths = []
    for name, data, _ in REFUSED:
        paths.append(os.path.join(work, name))
        with open(paths[-1], "wb") as out:
            out.write(data)
    upload(page, paths)
    note = page.wait_for_note("Not uploaded")
    for name, _, reason in REFUSED:
        if f"{name} (" not in note or reason not in note.split(f"{name} (")[1].split(")")[0]:
            fail(f"the refusal of {name} does not say {reason!r}: {note!r}")
    if picture_sizes(page) != before:
        fail(f"a refused picture was kept: {picture_sizes(page)}")
    # A good picture over one that exists: asked first, kept only if wanted.
    good = os.path.join(work, "back.bmp")
    with open(good, "wb") as out:
        out.write(bmp(32, 20, 4))
    upload(page, [good])
    alert = alert_now(page)
    if "back.bmp exists" not in alert.text:
        fail(f"replacing back.bmp asks {alert.text!r}")
    alert.dismiss()
    page.wait_for_note("you kept the one there")
    if picture_sizes(page) != before:
        fail("back.bmp was replaced although the question was answered no")
    upload(page, [good])
    alert_now(page).accept()
    page.wait_for_note("Uploaded back.bmp")
    page.driver.refresh()
    wait_for_panel(page)
    if not any(p.startswith("back.bmp") and f"{len(bmp(32, 20, 4))} B" in p for p in picture_sizes(page)):
        fail(f"back.bmp was not replaced, or not kept: {picture_sizes(page)}")
    page.check_console("uploads")


# ---- Sharing a desktop ----

ICON_COLUMN = [(45, 15 + 60 * k) for k in range(6)]  # beeps, boot, colours, hello, quit, story


def newest(folder, suffix, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done = [n for n in os.listdir(folder) if n.endswith(suffix)]
        if done:
            return os.path.join(folder, sorted(done, key=lambda n: os.path.getmtime(os.path.join(folder, n)))[-1])
        time.sleep(0.2)
    fail(f"no {suffix} file was downloaded")


def set_settings(page, icon_picture, wallpaper):
    page.js("document.querySelectorAll('#panel details').forEach((d) => d.open = true)")
    from selenium.webdriver.support.ui import Select
    Select(page.driver.find_element("id", "set-icon-picture")).select_by_value(icon_picture)
    box = page.driver.find_element("id", "set-wallpaper")
    if box.is_selected() != wallpaper:
        box.click()
    page.driver.find_element("css selector", "#settings button[type=submit]").click()


def check_capture(path, frame):
    """The capture is the frame, one pixel a pixel, with the pointer on it."""
    width, height, colour, rows = browser.read_png(path)
    if (width, height) != frame[:2]:
        fail(f"the capture is {width} x {height}, the screen {frame[0]} x {frame[1]}")
    step = {2: 3, 6: 4}[colour]
    colours, other = {}, 0
    for y in range(height):
        for x in range(width):
            rgb = rows[y][x * step:x * step + 3]
            index = frame[2][y * width + x]
            if colours.setdefault(index, rgb) != rgb:
                other += 1
    if not 0 < other <= 300:
        fail(f"the capture differs from the screen in {other} pixels, not just the pointer's")


def share(page_dir, binary, refs, font, work):
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    page = browser.Page(page_dir, downloads=downloads)
    try:
        page.open()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop")
        # Every bundled script, quit's last; a window dragged and closed.
        for x, y in ICON_COLUMN[:4] + ICON_COLUMN[5:]:
            page.click_screen(600, 440)
            time.sleep(1.3)
            page.click_screen(x, y)
            time.sleep(3)
        page.click_screen(280, 140)
        time.sleep(1.3)
        page.move_pointer(200, 300)
        time.sleep(0.5)
        page.click_screen(200, 300)
        time.sleep(1.3)
        page.click_screen(200, 300, button="right")
        time.sleep(1.3)
        page.driver.find_element("id", "capture").click()
        check_capture(newest(downloads, ".png"), page.framebuffer())
        page.click_screen(600, 440)
        time.sleep(1.3)
        page.click_screen(*ICON_COLUMN[4])
        page.wait_for_state("The shell has ended.", 20)
        page.driver.find_element("id", "again").click()
        page.wait_for_state("running", 10)
        # A picture uploaded and used, a script added, the screen captured.
        dot = os.path.join(work, "dot.ico")
        with open(dot, "wb") as out:
            out.write(icon(32, 32, 4))
        upload(page, [dot])
        page.wait_for_note("Uploaded dot.ico")
        add_script(page, ALPHA[0])
        set_settings(page, "dot.ico", wallpaper=False)
        page.wait_for_note("Saved the settings")
        page.driver.find_element("id", "export").click()
        exported = newest(downloads, ".zip")
        page.check_console("a session that runs every script, then exports")
    finally:
        page.close()
    with zipfile.ZipFile(exported) as z:
        names = set(z.namelist())
        want = {"tresko.ini", "desk/boot.txt", "desk/alpha.txt", "gfx/dot.ico", "gfx/back.bmp", "tmp/"}
        if not want <= names:
            fail(f"the export lacks {sorted(want - names)}")
        if z.read("desk/alpha.txt").decode() != ALPHA[1] or z.read("gfx/dot.ico") != icon(32, 32, 4):
            fail("the export does not hold the files as they were made")
        start = os.path.join(work, "exported")
        z.extractall(start)
    shared = browser.headless_shots(binary, start, ["shot 10.5 desktop", "at 11 key esc"], os.path.join(work, "shared-shots"))
    if browser.differences(refs["desktop"], shared["desktop"], font) == 0:
        fail("the exported desktop looks like the bundled one")
    page = browser.Page(page_dir)
    try:
        page.open()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "a fresh profile: the bundled desktop")
        page.driver.find_element("id", "import").send_keys(exported)
        page.answer()
        page.wait_for_picture(shared["desktop"], font, BOOT_TIMEOUT, "the imported desktop")
        page.driver.find_element("id", "reset").click()
        alert_now(page).accept()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the bundled desktop after the reset")
        page.check_console("import and reset")
    finally:
        page.close()



CASES = ("boot-click-escape", "edit-persists-reset", "layout", "two-tabs", "touch", "keyboard", "upload-refused",
         "share", "check-script", "editor-findings")


def start_with(source, work, name, files):
    start = browser.copy_start_dir(source, work, name)
    for file_name, text in files:
        with open(os.path.join(start, "desk", file_name), "w") as out:
            out.write(text)
    return start


# Scripts with findings of several kinds, bytes above 127 among them, each
# checked for the configuration of a bundled start directory.
CHECKED = [
    ("broken.txt", "demo", b"newwin 0 240 180 my window\nPRINT hello\nprint Hi from my script!\n"
                           b"print apr\xc3\xa8s\ngoto nowhere\nsleep 1s\n"),
    ("boot.txt", "demo", b"newwin 0 400 130 Welcome\xffto\xfftresko\nprint \xe8t\xe9\tx\n"),
    ("clean.txt", "demo", b"newwin 1 10 10 clean\nprint 10 40 two\xffwords 4\n"),
    ("small.txt", "demo-320x200", b"newwin 1 10 10 small\n"),
]


def native_check(binary, start_dir, name, script=None):
    """What tresko --check says of desk/NAME: checking the whole desk, or
    with `script` that script alone, written there first."""
    if script is not None:
        with open(os.path.join(start_dir, "desk", name), "wb") as out:
            out.write(script)
    args = [binary, "--check"] + ([f"desk/{name}"] if script is not None else [])
    native = subprocess.run(args, cwd=start_dir, capture_output=True, check=False)
    return "".join(line + "\n" for line in native.stdout.decode().splitlines() if line.startswith(f"desk/{name}:"))


def page_check(page, name, script, settings):
    return page.js(
        "const name = new TextEncoder().encode(arguments[0] + '\\0');"
        "const ini = new Uint8Array(arguments[2]);"
        "const bytes = new Uint8Array(arguments[1]);"
        "const at = Module._web_script_buffer(name.length + ini.length + bytes.length);"
        "Module.HEAPU8.set(name, at);"
        "Module.HEAPU8.set(ini, at + name.length);"
        "Module.HEAPU8.set(bytes, at + name.length + ini.length);"
        "return Module.UTF8ToString(Module._web_check_script(at, at + name.length, ini.length,"
        "                                                    at + name.length + ini.length, bytes.length));",
        name, list(script), list(settings))


def check_script(page, binary, source, work):
    page.open()
    wait_for_panel(page)
    for name, bundled, script in CHECKED:
        start = browser.copy_start_dir(source, work, f"check-{name}", bundled)
        expected = native_check(binary, start, name, script)
        settings = open(os.path.join(start, "tresko.ini"), "rb").read()
        found = page_check(page, name, script, settings)
        if found != expected:
            fail(f"the page's checker on {name} says\n{found}\nwhere tresko --check says\n{expected}")
        if name != "clean.txt" and not found:
            fail(f"the page's checker finds nothing in {name}")
    # A file the desktop lists but never runs, whatever it holds.
    start = browser.copy_start_dir(source, work, "check-notes")
    with open(os.path.join(start, "desk", "notes.md"), "wb") as out:
        out.write(b"PRINT x\n")
    expected = native_check(binary, start, "notes.md")
    page.js("Module.FS.writeFile('/tresko/desk/notes.md', 'PRINT x\\n')")
    found = page_check(page, "notes.md", b"PRINT x\n", open(os.path.join(start, "tresko.ini"), "rb").read())
    page.js("Module.FS.unlink('/tresko/desk/notes.md')")
    if found != expected or not found.startswith("desk/notes.md: never runs"):
        fail(f"the page's checker on notes.md says\n{found}\nwhere tresko --check says\n{expected}")


# ---- The editor's findings ----

TYPED = "newwin 0 240 180 typo\nPRINT hello\nprint Hi from my script!\n"


def shown_findings(page):
    """The findings as the editor shows them: the list's items and the
    numbers of the lines the gutter marks."""
    return page.js("""
        return [[...document.querySelectorAll('#findings li')].map((li) => li.textContent),
                [...document.querySelectorAll('#gutter .finding')].map((s) => Number(s.textContent.slice(2)))];""")


def as_listed(native):
    """tresko --check's lines as the editor lists them, and the lines they
    name: the stand-in byte written as the mark one types for it."""
    items, lines = [], []
    for line in native.splitlines():
        rest = line.split(":", 1)[1]
        number, colon, message = rest.partition(": ")
        if colon and number.isdigit():
            items.append(f"Line {number}: {message}")
            lines.append(int(number))
        else:
            items.append(rest.lstrip())
    return [item.replace("\\xff", "\u2423") for item in items], sorted(set(lines))


def wait_for_findings(page, expected, what):
    deadline = time.monotonic() + 5
    shown = None
    while time.monotonic() < deadline:
        shown = shown_findings(page)
        if shown == [expected[0], expected[1]]:
            return
        time.sleep(0.1)
    fail(f"{what}: the editor shows {shown}, where tresko --check says {expected}")


def editor_findings(page, binary, source, work):
    from selenium.webdriver.common.keys import Keys
    page.open()
    wait_for_panel(page)
    add_script(page, "typo.txt")
    area = page.driver.find_element("id", "text")
    area.clear()
    area.send_keys(TYPED)
    start = browser.copy_start_dir(source, work, "typo")
    with open(os.path.join(start, "desk", "typo.txt"), "w") as out:
        out.write(TYPED)
    expected = as_listed(native_check(binary, start, "typo.txt"))
    if 2 not in expected[1] or 3 not in expected[1]:
        fail(f"tresko --check finds nothing on lines 2 and 3 of {TYPED!r}: {expected}")
    if not any("Hi\u2423from\u2423my\u2423script!" in item for item in expected[0]):
        fail(f"no finding shows the line with the mark for the stand-in byte: {expected[0]}")
    wait_for_findings(page, expected, "typed with findings")
    if os.environ.get("TRESKO_WEB_SHOTS"):
        page.driver.save_screenshot(os.path.join(os.environ["TRESKO_WEB_SHOTS"], "web-findings.png"))

    # Line 3 again, its blanks typed as the stand-in byte (Shift+Space).
    area.send_keys(Keys.BACKSPACE * len("Hi from my script!\n"))
    stand_in = Keys.SHIFT + " " + Keys.NULL
    area.send_keys("Hi" + stand_in + "from" + stand_in + "my" + stand_in + "script!\n")
    fixed = TYPED.replace("Hi from my script!", "Hi\xfffrom\xffmy\xffscript!")
    if area.get_attribute("value") != fixed.replace("\xff", "\u2423"):
        fail(f"Shift+Space does not type the mark: the editor holds {area.get_attribute('value')!r}")
    with open(os.path.join(start, "desk", "typo.txt"), "wb") as out:
        out.write(fixed.encode("latin-1"))
    expected = as_listed(native_check(binary, start, "typo.txt"))
    if 3 in expected[1]:
        fail(f"tresko --check still finds something on line 3: {expected}")
    wait_for_findings(page, expected, "line 3 fixed")

    # Another tab adds a file that never runs: its finding is the file's,
    # listed without a mark beside any line.
    page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const open = indexedDB.open('tresko-desktop', 1);
        open.onsuccess = () => {
          const t = open.result.transaction('files', 'readwrite');
          t.objectStore('files').put(new TextEncoder().encode('PRINT x\\n'), 'desk/notes.md');
          t.oncomplete = () => {
            open.result.close();
            new BroadcastChannel('tresko').postMessage('changed');
            done();
          };
        };""")
    deadline = time.monotonic() + 5
    while "notes.md" not in script_names(page) and time.monotonic() < deadline:
        time.sleep(0.1)
    click_panel_button(page, "notes.md")
    with open(os.path.join(start, "desk", "notes.md"), "w") as out:
        out.write("PRINT x\n")
    expected = as_listed(native_check(binary, start, "notes.md"))
    if len(expected[0]) != 1 or expected[1]:
        fail(f"tresko --check says of notes.md: {expected}")
    wait_for_findings(page, expected, "a file that never runs")
    page.check_console("the editor's findings")


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in CASES:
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
        if test == "boot-click-escape":
            page = browser.Page(page_dir)
            boot_click_escape(page, refs, font)
        elif test == "check-script":
            page = browser.Page(page_dir)
            check_script(page, binary, source, work)
        elif test == "editor-findings":
            page = browser.Page(page_dir)
            editor_findings(page, binary, source, work)
        elif test == "edit-persists-reset":
            page = browser.Page(page_dir)
            edited = start_with(source, work, "edited", [("colours.txt", EDITED), ADDED])
            edited_refs = browser.headless_shots(binary, edited, EVENTS, os.path.join(work, "edited-shots"))
            for name in ("desktop", "colours"):
                if browser.differences(refs[name], edited_refs[name], font) == 0:
                    fail(f"the edited start directory's {name} picture is the bundled one")
            colours = open(os.path.join(source, "demo", "desk", "colours.txt"), "rb").read().decode("latin-1")
            colours = colours.replace("\xff", "\u2423")  # the editor's mark for the stand-in blank
            edit_persists_reset(page, refs, edited_refs, font, colours)
        elif test == "layout":
            layout(page_dir, refs, font)
        elif test == "two-tabs":
            alpha = start_with(source, work, "alpha", [ALPHA])
            alpha_refs = browser.headless_shots(binary, alpha, EVENTS, os.path.join(work, "alpha-shots"))
            page = browser.Page(page_dir)
            two_tabs(page, refs, alpha_refs, font)
        elif test == "touch":
            page = browser.Page(page_dir, phone=(390, 844, 3))
            touch(page, lambda events: touch_ref(binary, bundled, events, work), font)
        elif test == "keyboard":
            note = start_with(source, work, "note", [("note.txt", "newwin 1 160 120 note\nprint 10 40 Hello! 1\n")])
            note_refs = browser.headless_shots(binary, note, ["shot 10.5 desktop", f"at 11 move {AWAY[0]} {AWAY[1]}",
                                                              "at 11 press left", "at 11.3 release left",
                                                              "shot 13 awake", "at 14 key esc"],
                                               os.path.join(work, "note-shots"))
            page = browser.Page(page_dir)
            keyboard(page, note_refs, font)
        elif test == "upload-refused":
            page = browser.Page(page_dir)
            upload_refused(page, work)
        else:
            share(page_dir, binary, refs, font, work)
    finally:
        if page:
            page.close()
        shutil.rmtree(work, ignore_errors=True)
    print("PASSED")
    return 0


_touch_runs = [0]


def touch_ref(binary, start, events, work):
    """The picture a headless run shows after `events`."""
    _touch_runs[0] += 1
    last = float(events[-1].split()[1]) + 3
    shots = browser.headless_shots(binary, start, events + [f"shot {last:.1f} after"],
                                   os.path.join(work, f"touch-{_touch_runs[0]}"))
    return shots["after"]


if __name__ == "__main__":
    sys.exit(main())
